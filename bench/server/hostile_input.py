#!/usr/bin/env python3
"""Hostile-input table, run by hand against a fresh quorvel-server on loopback.

    bench/server/hostile_input.py BUILD_DIR

Sends each malformed or hostile request of the table on its own connection and
prints, per row, the status the server answered (or "none"), whether the reply
carried a JSON `detail`, and whether the server closed the connection after it.
Ends with the totals: crashes, unanswered malformed requests, foreign hosts answered.
"""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

DEPTH_WATCH = 100_000
DEPTH_SPEAKERS = 60_000


def start(binary, data, prefix=()):
    log = open(os.path.join(data, "server.log"), "w+")
    proc = subprocess.Popen([*prefix, binary, "--host", "127.0.0.1", "--port", "0", "--data-dir", data, "--workers", "1"],
                            stderr=log, stdout=subprocess.DEVNULL)
    for _ in range(400):
        log.seek(0)
        m = re.search(r"listening on http://127\.0\.0\.1:(\d+)", log.read())
        if m:
            return proc, int(m.group(1))
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    proc.kill()
    proc.wait()
    log.seek(0)
    sys.exit("server did not start:\n" + log.read())


def exchange(port, raw, timeout=5.0):
    """Sends `raw`, reads until the server closes or `timeout`; returns (reply bytes, closed)."""
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    except OSError:
        return b"", True  # nobody listens any more
    try:
        try:
            s.sendall(raw)
        except (BrokenPipeError, ConnectionResetError):
            pass
        data = b""
        closed = False
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                chunk = s.recv(65536)
            except socket.timeout:
                break
            except ConnectionResetError:
                closed = True
                break
            if not chunk:
                closed = True
                break
            data += chunk
            # A complete reply that keeps the connection open ends the wait early.
            head, sep, body = data.partition(b"\r\n\r\n")
            m = re.search(rb"content-length:\s*(\d+)", head, re.I)
            if sep and m and len(body) >= int(m.group(1)) and b"connection: close" not in head.lower():
                break
        return data, closed
    finally:
        s.close()


def status_and_detail(reply):
    m = re.match(rb"HTTP/1\.[01] (\d{3})", reply)
    if not m:
        return None, False
    body = reply.partition(b"\r\n\r\n")[2]
    try:
        return int(m.group(1)), isinstance(json.loads(body).get("detail"), str)
    except (ValueError, AttributeError):
        return int(m.group(1)), False


def req(method, target, headers=(), body=b"", host="127.0.0.1"):
    lines = [f"{method} {target} HTTP/1.1".encode(), b"Host: " + host.encode()]
    lines += [h if isinstance(h, bytes) else h.encode() for h in headers]
    return b"\r\n".join(lines) + b"\r\n\r\n" + body


def deep(depth):
    return b"[" * depth + b"]" * depth


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1)) / 1024


def timed_health(port):
    t0 = time.monotonic()
    reply, _ = exchange(port, req("GET", "/api/health", ["Connection: close"]), timeout=10)
    return status_and_detail(reply)[0], time.monotonic() - t0


def exhaustion(binary):
    """1,100 idle connections and 500 stalled uploads against a 1,024 open-files limit."""
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))
    data = tempfile.mkdtemp(prefix="quorvel-fds.")
    proc, port = start(binary, data, ["prlimit", "--nofile=1024:1024", "--"])
    log = os.path.join(data, "server.log")
    crowd = []
    for _ in range(1100):
        s = socket.socket()
        s.settimeout(5)
        try:
            s.connect(("127.0.0.1", port))
        except OSError:
            pass
        crowd.append(s)
    time.sleep(1)
    cpu0, log0 = cpu_seconds(proc.pid), os.path.getsize(log)
    time.sleep(3)
    cpu = cpu_seconds(proc.pid) - cpu0
    log_rate = (os.path.getsize(log) - log0) / 3
    health, took = timed_health(port)
    print(f"1,100 idle connections, 1,024 open files: server CPU {100 * cpu / 3:.0f} %, log {log_rate / 1024:.1f} KB/s, "
          f"/api/health {health or 'none'} in {took * 1000:.0f} ms (baseline: 120 % CPU, 1.6 MB/s, no answer)")
    for s in crowd:
        s.close()
    time.sleep(0.5)
    rss0 = rss_mb(proc.pid)
    boundary = "b0undary"
    head = (f"POST /api/jobs HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary={boundary}\r\n"
            f"Content-Length: {512 * 1024 * 1024}\r\n\r\n--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; "
            f"filename=\"a.wav\"\r\n\r\n").encode()
    stalled = []
    for _ in range(500):
        s = socket.socket()
        s.settimeout(5)
        try:
            s.connect(("127.0.0.1", port))
            s.sendall(head + b"\0" * 65536)
        except OSError:
            pass
        stalled.append(s)
    time.sleep(2)
    grew = rss_mb(proc.pid) - rss0
    health, took = timed_health(port)
    print(f"500 stalled uploads: resident memory +{grew:.0f} MB (baseline +134 MB), /api/health {health or 'none'} "
          f"in {took * 1000:.0f} ms")
    for s in stalled:
        s.close()
    time.sleep(0.5)
    health, _ = timed_health(port)
    alive = proc.poll() is None
    if alive:
        proc.terminate()
        proc.wait(10)
    return 0 if alive else 1, health


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    binary = os.path.join(build, "server", "quorvel-server")
    data = tempfile.mkdtemp(prefix="quorvel-hostile.")
    proc, port = start(binary, data)

    smuggle = b"POST /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET /api/jobs HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    malformed = [
        ("Content-Length and Transfer-Encoding", smuggle, 400),
        ("two different Content-Lengths", req("PUT", "/api/speakers/config", ["Content-Length: 2", "Content-Length: 3"], b"{}x"), 400),
        ("Content-Length: -1", req("PUT", "/api/speakers/config", ["Content-Length: -1"]), 400),
        ("Content-Length: abc", req("PUT", "/api/speakers/config", ["Content-Length: abc"]), 400),
        ("chunk size beyond 64 bits", req("PUT", "/api/speakers/config", ["Transfer-Encoding: chunked"], b"1" + b"0" * 20 + b"\r\n{}\r\n0\r\n\r\n"), 400),
        ("100 KB request line", b"GET /" + b"a" * 100_000 + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 414),
        ("10,000 header lines", req("GET", "/api/health", [f"X-H{i}: v" for i in range(10_000)]), 431),
        ("40 KB header", req("GET", "/api/health", ["X-Big: " + "v" * 40_000]), 431),
        ("NUL in a header", req("GET", "/api/health", [b"X-Nul: a\x00b"]), 400),
        ("bare LF line ends", b"GET /api/health HTTP/1.1\nHost: 127.0.0.1\n\n", 400),
        ("HTTP/2 preface", b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 505),
        ("method G@T", b"G@T /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400),
        ("HTTP/1.2", b"GET /api/health HTTP/1.2\r\nHost: 127.0.0.1\r\n\r\n", 505),
        ("WebSocket version 12", req("GET", "/api/jobs/x/progress", ["Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Version: 12", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="]), 426),
        ("WebSocket without key", req("GET", "/api/jobs/x/progress", ["Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Version: 13"]), 400),
    ]
    deep_bodies = [
        ("PUT /api/config/watch arrays 100,000 deep", "/api/config/watch", deep(DEPTH_WATCH)),
        ("PUT /api/config/watch objects 100,000 deep", "/api/config/watch", b'{"a":' * DEPTH_WATCH + b"1" + b"}" * DEPTH_WATCH),
        ("PUT /api/speakers/config nested 60,000 deep", "/api/speakers/config", b'{"labels":' * DEPTH_SPEAKERS + b"1" + b"}" * DEPTH_SPEAKERS),
        ("PUT /api/speakers/config labels a text", "/api/speakers/config", b'{"labels":"x"}'),
        ("PUT /api/speakers/config labels to numbers", "/api/speakers/config", b'{"labels":{"SPEAKER_00":1}}'),
    ]
    foreign = ["attacker.example", "attacker.example:8765", "127.0.0.1.attacker.example", "localhost.attacker.example",
               "192.0.2.1", "[::2]"]

    unanswered = 0
    wrong = 0
    print(f"{'request':48} {'status':>6} {'want':>5} {'detail':>6} {'closed':>6}")
    for name, raw, want in malformed:
        reply, closed = exchange(port, raw)
        status, detail = status_and_detail(reply)
        if status is None:
            unanswered += 1
        elif status != want or not detail or not closed:
            wrong += 1
        smuggled = len(re.findall(rb"(?:^|\n)HTTP/1\.[01] \d{3} ", reply)) > 1
        print(f"{name:48} {status or 'none':>6} {want:>5} {str(detail):>6} {str(closed):>6}" + ("  SMUGGLED" if smuggled else ""))
        if smuggled:
            wrong += 1
    for name, target, body in deep_bodies:
        raw = req("PUT", target, ["Content-Type: application/json", f"Content-Length: {len(body)}"], body)
        reply, _ = exchange(port, raw)
        status, detail = status_and_detail(reply)
        if status is None:
            unanswered += 1
        elif status != 400 or not detail:
            wrong += 1
        print(f"{name:48} {status or 'none':>6} {400:>5} {str(detail):>6} {'-':>6}")

    foreign_answered = 0
    for host in foreign:
        reply, _ = exchange(port, req("GET", "/api/jobs", host=host))
        status, detail = status_and_detail(reply)
        answered = status is not None and 200 <= status < 300
        foreign_answered += answered
        print(f"{'GET /api/jobs with Host: ' + host:48} {status or 'none':>6} {'421':>5} {str(detail):>6} {'-':>6}")
    for host in ["127.0.0.1", "localhost", "[::1]"]:
        reply, _ = exchange(port, req("GET", "/api/jobs", host=f"{host}:{port}"))
        status, _ = status_and_detail(reply)
        print(f"{'GET /api/jobs with Host: ' + host + ' (own)':48} {status or 'none':>6} {'200':>5}")
        if status != 200:
            wrong += 1

    time.sleep(0.2)
    alive = proc.poll() is None
    crashes = 0 if alive else 1
    if alive:
        proc.terminate()
        proc.wait(10)
    exhaustion_crashes, after = exhaustion(binary)
    crashes += exhaustion_crashes
    if after != 200:
        wrong += 1
    print(f"\ncrashes: {crashes}, descriptor exhaustion included (baseline: the deep bodies each killed the server with SIGSEGV)")
    print(f"unanswered malformed requests: {unanswered} of {len(malformed) + len(deep_bodies)} (baseline: every malformed request got no reply)")
    print(f"answered with another status, without detail or left open: {wrong}")
    print(f"foreign hosts answered: {foreign_answered} of {len(foreign)} (baseline: all)")
    return 0 if crashes == 0 and unanswered == 0 and foreign_answered == 0 and wrong == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
