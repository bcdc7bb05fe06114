#!/usr/bin/env python3
"""Crash loop, run by hand: kill -9 the server at random moments while it transcribes.

    bench/server/crash_loop.py BUILD_DIR [KILLS] [JOBS] [REPEATS]

Submits JOBS recordings (default 20) of REPEATS times 10 s of speech (default 4) to a
server with 4 workers on loopback, kills it with SIGKILL KILLS times (default 30) at
random moments GAP apart (environment GAP="8,20" seconds by default), restarting it each
time, then lets it finish. Prints how many jobs completed, failed, were lost or
duplicated, and whether the database passed SQLite's integrity check.
"""
import json
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

GAP = tuple(float(x) for x in os.environ.get("GAP", "8,20").split(","))
SENTENCES = ("The council will now come to order. The clerk will call the roll of the members present tonight. "
             "The motion to approve the budget for the public library passed with five votes.")


def speech(work, repeats):  # repeats times about 10 s of synthetic council speech
    parts = []
    for i in range(repeats):
        p = os.path.join(work, f"t{i}.wav")
        subprocess.run(["flite", "-voice", "rms", "-t", SENTENCES, "-o", p], check=True)
        parts.append(p)
    out = os.path.join(work, "speech.wav")
    subprocess.run(["sox", *parts, "-r", "16000", "-c", "1", out], check=True)
    return out


class Server:
    def __init__(self, binary, data):
        self.binary, self.data, self.proc, self.port, self.starts = binary, data, None, 0, 0

    def start(self):
        self.starts += 1
        log = open(os.path.join(self.data, f"server-{self.starts}.log"), "w+")
        self.proc = subprocess.Popen([self.binary, "--host", "127.0.0.1", "--port", "0", "--data-dir", self.data,
                                      "--workers", "4"], stderr=log, stdout=subprocess.DEVNULL)
        for _ in range(600):
            log.seek(0)
            m = re.search(r"listening on http://127\.0\.0\.1:(\d+)", log.read())
            if m:
                self.port = int(m.group(1))
                return
            time.sleep(0.05)
        self.proc.kill()
        self.proc.wait()
        sys.exit("server did not start")

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()

    def get(self, path):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}{path}", timeout=10) as r:
            return json.loads(r.read())

    def submit(self, path):
        boundary = "qv" + os.urandom(8).hex()
        with open(path, "rb") as f:
            audio = f.read()
        body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"output_formats\"\r\n\r\n[\"txt\"]\r\n"
                f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"speech.wav\"\r\n"
                f"Content-Type: audio/wav\r\n\r\n").encode() + audio + f"\r\n--{boundary}--\r\n".encode()
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}/api/jobs", data=body, method="POST",
                                     headers={"Content-Type": f"multipart/form-data; boundary={boundary}"})
        with urllib.request.urlopen(req, timeout=30) as r:
            return json.loads(r.read())["id"]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    kills = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    work = tempfile.mkdtemp(prefix="quorvel-crash.")
    data = os.path.join(work, "data")
    os.makedirs(data)
    audio = speech(work, int(sys.argv[4]) if len(sys.argv) > 4 else 4)
    server = Server(os.path.join(build, "server", "quorvel-server"), data)
    server.start()
    try:
        return run(server, audio, kills, count, data)
    finally:
        if server.proc.poll() is None:
            server.proc.kill()
            server.proc.wait()


def run(server, audio, kills, count, data):
    submitted = [server.submit(audio) for _ in range(count)]
    rng = random.Random(int(os.environ.get("SEED", "7")))
    started = time.monotonic()
    done_early = 0
    for k in range(kills):
        time.sleep(rng.uniform(*GAP))
        server.kill()
        server.start()
        jobs = server.get("/api/jobs")
        if all(j["status"] in ("complete", "failed") for j in jobs):
            done_early = k + 1
            break
    deadline = time.monotonic() + 600
    while time.monotonic() < deadline:
        jobs = server.get("/api/jobs")
        if all(j["status"] in ("complete", "failed") for j in jobs):
            break
        time.sleep(1)
    jobs = server.get("/api/jobs")
    ids = [j["id"] for j in jobs]
    complete = sum(j["status"] == "complete" for j in jobs)
    failed = [j for j in jobs if j["status"] == "failed"]
    lost = len(set(submitted) - set(ids))
    duplicated = len(ids) - len(set(ids)) + len(set(ids) - set(submitted))
    integrity = subprocess.run(["sqlite3", os.path.join(data, "quorvel.db"), "PRAGMA integrity_check"],
                               capture_output=True, text=True).stdout.strip()
    print(f"kills: {done_early or kills} (SIGKILL, {GAP[0]:g}-{GAP[1]:g} s apart), jobs: {count}, 4 workers, "
          f"{time.monotonic() - started:.0f} s")
    print(f"complete: {complete} of {count} ({100 * complete / count:.0f} %; baseline 87 %: 26 of 30 before kills from outside counted as a third)")
    print(f"failed: {len(failed)}, lost: {lost}, duplicated: {duplicated}, integrity: {integrity}")
    for j in failed:
        print(f"  failed {j['id']}: {j['error']}")
    return 0 if lost == 0 and duplicated == 0 and integrity == "ok" and complete >= 0.95 * count else 1


if __name__ == "__main__":
    sys.exit(main())
