#!/usr/bin/env python3
"""Readers beside the watch folder, run by hand:

    bench/editorial/watch_readers.py BUILD_DIR [--lines 20000] [--parts 8] [--seconds 8] [--every-ms 10]

Seeds one merged document of LINES transcript lines (with timed words, as recognised
lines carry them): PARTS short silent clips are dropped into a watch subfolder and
transcribed, each part is claimed and submitted with its share of the lines, and the
document is merged; a published meeting is linked to it. Then one client on loopback,
sending a request every EVERY_MS, measures p50/p99/max of /api/archive/calendar,
/api/archive/meetings and /api/meetings with editorial watching on (poll every second)
and off, each for SECONDS, and of GET /api/editorial/documents/{id} and the document list.

Set QUORVEL_BENCH_BASELINE_SERVER to another server binary (say a copy of the previous
build) to measure it first in the same run and print both side by side.
"""
import argparse, http.client, json, os, re, shutil, subprocess, sys, tempfile, time

WORDS = ("the council will now consider the budget for the public library and the repair of the "
         "bridge on the river road members of the public may speak for three minutes each").split()


ROUTES = ["/api/archive/calendar?year=2026", "/api/archive/meetings", "/api/meetings"]
NAMES = ROUTES + ["/api/editorial/documents/{id}", "/api/editorial/documents"]


class Server:
    def __init__(self, binary, data, root):
        os.makedirs(data, exist_ok=True)
        self.log = open(os.path.join(data, "server.log"), "w+")
        self.proc = subprocess.Popen([binary, "--port", "0", "--data-dir", data, "--workers", "2", "--watch-root", root],
                                     stderr=self.log)
        for _ in range(600):
            self.log.seek(0)
            m = re.search(r"listening on http://127\.0\.0\.1:(\d+)", self.log.read())
            if m:
                self.port = int(m.group(1))
                break
            time.sleep(0.05)
        else:
            raise SystemExit("server did not start")
        self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=600)

    def call(self, method, path, body=None):
        headers = {}
        data = None
        if body is not None:
            data = json.dumps(body).encode()
            headers["Content-Type"] = "application/json"
        for attempt in range(2):
            try:
                self.conn.request(method, path, body=data, headers=headers)
                r = self.conn.getresponse()
                raw = r.read()
                break
            except (http.client.HTTPException, ConnectionError):
                self.conn.close()
                self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=600)
                if attempt:
                    raise
        if r.status // 100 != 2:
            raise SystemExit(f"{method} {path}: HTTP {r.status}: {raw[:300]!r}")
        return json.loads(raw) if raw else None

    def stop(self):
        self.conn.close()
        self.proc.terminate()
        self.proc.wait()


def wait_for(what, test, seconds=300):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        v = test()
        if v:
            return v
        time.sleep(0.25)
    raise SystemExit("timed out waiting for " + what)


def lines_for(part, count, base):
    out = []
    for i in range(count):
        t = base + i * 3.0
        text = [WORDS[(part * 7 + i + k) % len(WORDS)] for k in range(12)]
        words = [{"word": w, "start": round(t + k * 0.2, 3), "end": round(t + k * 0.2 + 0.18, 3)}
                 for k, w in enumerate(text)]
        out.append({"start": round(t, 3), "end": round(t + 2.5, 3), "speaker": f"SPEAKER_0{i % 4}",
                    "text": " ".join(text).capitalize() + ".", "words": words})
    return out


def seed(server, root, clip, lines, parts):
    """Returns the document id and the linked meeting id."""
    folder = f"{root}/in/Long Meeting"
    os.makedirs(folder)
    config = server.call("GET", "/api/config/watch")
    config.update(enabled=True, infolder=f"{root}/in", outfolder=f"{root}/out", poll_interval=1, editorial_mode=True,
                  editorial_overlap_seconds=0, preserve_video=False, default_model="pocketsphinx-en-us")
    server.call("PUT", "/api/config/watch", config)
    for k in range(parts):
        name = f"part{k + 1:02d}.wav"
        shutil.copy(clip, f"{folder}/.{name}.tmp")
        os.rename(f"{folder}/.{name}.tmp", f"{folder}/{name}")

    def in_review():
        docs = server.call("GET", "/api/editorial/documents")
        return docs and docs[0]["status"] == "review" and docs[0]["total_segments"] == parts and docs[0]

    doc = wait_for("the parts to be transcribed", in_review)
    segs = server.call("GET", f"/api/editorial/documents/{doc['id']}/segments")
    share = [lines // parts + (1 if k < lines % parts else 0) for k in range(parts)]
    for k, s in enumerate(segs):
        server.call("POST", f"/api/editorial/segments/{s['id']}/claim?editor_name=Bench")
        server.call("POST", f"/api/editorial/segments/{s['id']}/submit-review",
                    {"editor_name": "Bench", "segments": lines_for(k, share[k], 1.0)})
    server.call("POST", f"/api/editorial/documents/{doc['id']}/merge")
    meeting = server.call("POST", "/api/meetings",
                          {"title": "Long Meeting", "meeting_type": "regular", "body_name": "City Council"})
    server.call("PUT", f"/api/meetings/{meeting['id']}",
                {"document_id": doc["id"], "scheduled_start": "2026-03-05T18:00:00Z"})
    server.call("POST", f"/api/meetings/{meeting['id']}/publish")
    for n in range(5):  # a few more meetings, so the lists are not a single row
        server.call("POST", "/api/meetings", {"title": f"Other {n}", "meeting_type": "regular"})
    got = server.call("GET", f"/api/archive/meetings/{meeting['id']}/transcript")
    held = len(got["segments"]) if isinstance(got, dict) and "segments" in got else len(got)
    if held != lines:
        raise SystemExit(f"the merged document holds {held} lines, not {lines}")
    return doc["id"], meeting["id"]


def sample(server, path, seconds, every):
    """A request every EVERY seconds (or as soon as the last one answered), so that a
    stall of the server is met by the requests that fall into it, as a page's would be."""
    times = []
    deadline = time.monotonic() + seconds
    due = time.monotonic()
    while time.monotonic() < deadline or len(times) < 20:
        time.sleep(max(0.0, due - time.monotonic()))
        due = max(due + every, time.monotonic())
        t0 = time.perf_counter()
        server.call("GET", path)
        times.append((time.perf_counter() - t0) * 1000)
    times.sort()
    pick = lambda q: times[min(len(times) - 1, int(q * len(times)))]
    return pick(0.50), pick(0.99), times[-1], len(times)


def set_watching(server, on):
    config = server.call("GET", "/api/config/watch")
    config["enabled"] = on
    server.call("PUT", "/api/config/watch", config)
    time.sleep(2.5)  # let a round or two pass


def measure(binary, clip, a):
    work = tempfile.mkdtemp(prefix="quorvel-watch-readers-")
    try:
        root = f"{work}/root"
        os.makedirs(f"{root}/out")
        server = Server(binary, f"{work}/data", root)
        try:
            t0 = time.monotonic()
            doc, _ = seed(server, root, clip, a.lines, a.parts)
            seeded = time.monotonic() - t0
            out = {}
            for on in (True, False):
                set_watching(server, on)
                for name in NAMES:
                    out[(name, on)] = sample(server, name.replace("{id}", doc),
                                             a.seconds if name in ROUTES else a.seconds / 2, a.every_ms / 1000)
            return seeded, out
        finally:
            server.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--lines", type=int, default=20000)
    ap.add_argument("--parts", type=int, default=8)
    ap.add_argument("--seconds", type=float, default=8)
    ap.add_argument("--every-ms", type=float, default=10, help="pace of the client's requests")
    a = ap.parse_args()
    builds = []
    if os.environ.get("QUORVEL_BENCH_BASELINE_SERVER"):
        builds.append(("baseline", os.environ["QUORVEL_BENCH_BASELINE_SERVER"]))
    builds.append(("this build", os.path.join(a.build, "server", "quorvel-server")))

    clips = tempfile.mkdtemp(prefix="quorvel-watch-clip-")
    try:
        clip = f"{clips}/quiet.wav"
        subprocess.run(["sox", "-n", "-r", "16000", "-c", "1", clip, "trim", "0", "2"], check=True)
        results = []
        for label, binary in builds:
            load = os.getloadavg()[0]
            seeded, out = measure(binary, clip, a)
            results.append((label, binary, seeded, out, load, os.getloadavg()[0]))
    finally:
        shutil.rmtree(clips, ignore_errors=True)

    print(f"one merged document of {a.lines} lines in {a.parts} parts; one client on loopback, a request every "
          f"{a.every_ms:g} ms; watching on = editorial mode, poll every 1 s")
    for label, binary, seeded, _, l0, l1 in results:
        print(f"  {label}: {binary}  (seeded in {seeded:.1f} s; load average {l0:.1f} -> {l1:.1f} on "
              f"{os.cpu_count()} cores)")
    head = "".join(f" | {label:>35}" for label, *_ in results)
    print(f"\n{'route':40} {'watch':>5}{head}")
    print(f"{'':40} {'':>5}" + " | {:>8} {:>8} {:>8} {:>8}".format("p50 ms", "p99 ms", "max ms", "n") * len(results))
    for name in NAMES:
        for on in (True, False):
            row = f"{name:40} {'on' if on else 'off':>5}"
            for _, _, _, out, _, _ in results:
                p50, p99, most, n = out[(name, on)]
                row += f" | {p50:8.1f} {p99:8.1f} {most:8.1f} {n:8d}"
            print(row)


if __name__ == "__main__":
    sys.exit(main())
