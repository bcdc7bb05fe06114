"""Stands in for whisper_child.py: speaks its protocol, and misbehaves on request.

The folder given as --model says how it starts: ".../broken" answers an error instead of
ready, ".../silent" never gets ready. Each passage's language says what it does with it:
"ok" (or none) hears two words, "die" exits half way through its answer, "hang" never
answers, "garbage" answers something that is not JSON, "huge" announces an oversized frame,
"fields" answers JSON without a list of words, "err" reports an error of its own, "pid" puts
its process id in the text of its one word.
"""

import json
import os
import struct
import sys
import time

stdin, stdout = sys.stdin.buffer, sys.stdout.buffer


def read_exact(n):
    data = b""
    while len(data) < n:
        chunk = stdin.read(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_frame():
    head = read_exact(4)
    if head is None:
        return None
    return read_exact(struct.unpack("<I", head)[0])


def send(payload):
    stdout.write(struct.pack("<I", len(payload)) + payload)
    stdout.flush()


model = sys.argv[sys.argv.index("--model") + 1]
sys.stderr.buffer.write(b"loading \x1b[31mfake\x07 model\xff\n")
sys.stderr.flush()
if model.endswith("broken"):
    send(json.dumps({"error": "no model.bin in " + model}).encode())
    sys.exit(1)
if model.endswith("silent"):
    time.sleep(3600)
send(json.dumps({"ready": True, "model": model}).encode())

while True:
    header = read_frame()
    if header is None:
        sys.exit(0)
    request = json.loads(header)
    pcm = read_frame()
    seconds = len(pcm) / 32000
    mode = request.get("language") or "ok"
    if mode == "die":
        stdout.write(struct.pack("<I", 100) + b'{"language": "en", "wo')
        stdout.flush()
        os._exit(3)
    if mode == "hang":
        time.sleep(3600)
    if mode == "garbage":
        send(b"this is not json")
        continue
    if mode == "huge":
        stdout.write(struct.pack("<I", 0xFFFFFFF0))
        stdout.flush()
        continue
    if mode == "fields":
        send(json.dumps({"language": "en", "text": "hello"}).encode())
        continue
    if mode == "err":
        send(json.dumps({"error": "the passage made it sad"}).encode())
        continue
    text = str(os.getpid()) if mode == "pid" else "hello"
    words = [{"text": text, "start": 0.1, "end": seconds / 2, "probability": 0.9}]
    if mode != "pid":
        words.append({"text": "world", "start": seconds / 2, "end": seconds - 0.1, "probability": 0.8})
    send(json.dumps({"language": "en" if mode in ("ok", "pid") else mode, "language_probability": 0.99,
                     "words": words}).encode())
