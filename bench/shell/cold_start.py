#!/usr/bin/env python3
"""Cold start to the UI's first mount: the shell against the minimal WebKitGTK program.

usage: cold_start.py SHELL MINIMAL [RUNS]
Each run gets a fresh Xvfb display and an empty data folder, and is timed from process start
until the page reports that #root has content (a MutationObserver in a document-end script).
Peak memory is the largest resident set of the process tree (UI process + web and network
processes), sampled every 20 ms.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HOOK = """
(() => {
  const root = document.getElementById("root");
  const done = () => window.webkit.messageHandlers.test.postMessage({ mounted: performance.now() });
  if (root && root.childElementCount) return done();
  new MutationObserver((_, o) => { if (root.childElementCount) { o.disconnect(); done(); } })
    .observe(root, { childList: true });
})();
"""


def tree_rss_kib(pid):
    total = 0
    pids = [pid]
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid=,rss="], capture_output=True, text=True).stdout
    rows = [tuple(int(x) for x in line.split()) for line in out.splitlines() if line.strip()]
    seen = {pid}
    changed = True
    while changed:
        changed = False
        for p, pp, _ in rows:
            if pp in seen and p not in seen:
                seen.add(p)
                changed = True
    for p, _, rss in rows:
        if p in seen:
            total += rss
    return total


def one_run(exe):
    root = tempfile.mkdtemp(prefix="velmora-bench-")
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    display = b""
    while not display.endswith(b"\n"):
        display += os.read(read, 16)
    os.close(read)
    hook = os.path.join(root, "hook.js")
    with open(hook, "w") as f:
        f.write(HOOK)
    env = dict(os.environ, DISPLAY=":" + display.decode().strip(), HOME=root, XDG_DATA_HOME=root + "/data",
               XDG_CACHE_HOME=root + "/cache", GSETTINGS_BACKEND="memory", SHELL_TEST_SCRIPT=hook, NO_AT_BRIDGE="1")
    start = time.perf_counter()
    proc = subprocess.Popen([exe], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    peak = [0]
    stop = threading.Event()

    def sample():
        while not stop.is_set():
            peak[0] = max(peak[0], tree_rss_kib(proc.pid))
            time.sleep(0.02)

    threading.Thread(target=sample, daemon=True).start()
    elapsed = None
    for line in proc.stdout:
        if line.startswith("TEST-RESULT ") and "mounted" in json.loads(line[12:]):
            elapsed = time.perf_counter() - start
            break
    time.sleep(0.5)  # let memory settle after the first paint
    stop.set()
    proc.kill()
    proc.wait()
    xvfb.kill()
    xvfb.wait()
    shutil.rmtree(root, ignore_errors=True)
    return elapsed, peak[0]


def measure(exes, runs):
    # Interleaved, so drift in the machine's load falls on both programs alike.
    times = {e: [] for e in exes}
    peaks = {e: [] for e in exes}
    for _ in range(runs):
        for exe in exes:
            t, m = one_run(exe)
            if t is None:
                raise SystemExit("%s never reported the mount" % exe)
            times[exe].append(t)
            peaks[exe].append(m)
    return [(statistics.median(times[e]), max(peaks[e])) for e in exes]


def main():
    shell, minimal = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    (st, sm), (mt, mm) = measure([shell, minimal], runs)
    print("cold start to UI mount, median of %d runs under Xvfb" % runs)
    print("  velmora          %7.0f ms   peak RSS %6.1f MiB" % (st * 1000, sm / 1024))
    print("  minimal WebKitGTK %6.0f ms   peak RSS %6.1f MiB" % (mt * 1000, mm / 1024))
    print("  ratio (velmora / minimal): time %.2f, memory %.2f" % (st / mt, sm / mm))


if __name__ == "__main__":
    main()
