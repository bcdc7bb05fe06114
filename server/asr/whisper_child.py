"""One Whisper model, loaded once, serving passages over stdin/stdout.

The framing and the messages are described in whisper_protocol.h beside this file. The
server starts one of these per worker and keeps it warm; anything on stderr ends up in the
server's log.
"""

import argparse
import json
import os
import struct
import sys

# Nothing is ever fetched: the model folder is all there is.
os.environ["HF_HUB_OFFLINE"] = "1"
os.environ["HF_HUB_DISABLE_TELEMETRY"] = "1"

MAX_FRAME = 16 << 20
SAMPLE_RATE = 16000
# The model's own checks; a segment that fails them after every temperature is dropped, since
# on silence, music and noise Whisper writes text that was never said.
NO_SPEECH = 0.6
LOG_PROB = -1.0
COMPRESSION = 2.4
# The decoder's 448 positions less the prompt's few.
MAX_TOKENS = 440
TOKENS_PER_SECOND = 16


def read_exact(stream, n):
    data = bytearray()
    while len(data) < n:
        chunk = stream.read(n - len(data))
        if not chunk:
            return None
        data += chunk
    return bytes(data)


def read_frame(stream):
    head = read_exact(stream, 4)
    if head is None:
        return None
    (length,) = struct.unpack("<I", head)
    if length > MAX_FRAME:
        raise ValueError(f"frame of {length} bytes")
    payload = read_exact(stream, length)
    if payload is None:
        raise EOFError("input ended inside a frame")
    return payload


def write_frame(stream, message):
    payload = json.dumps(message, ensure_ascii=False).encode("utf-8")
    stream.write(struct.pack("<I", len(payload)) + payload)
    stream.flush()


# Below this level (about -60 dBFS) a passage is silence and the model is not asked at all.
SILENCE_RMS = 0.001


def kept(segment):
    if segment.compression_ratio > COMPRESSION:
        return False
    # Stricter than the model's own rule, which also wants a low log-probability: on white noise
    # it writes short confident text ("1,5kg") with a no-speech probability past the threshold.
    if segment.no_speech_prob > NO_SPEECH:
        return False
    return True


def is_word(text):
    # "..." and "-" are the model's marks for sounds, not words.
    return any(ch.isalnum() for ch in text)


def transcribe(model, np, header, pcm):
    audio = np.frombuffer(pcm, dtype="<i2").astype(np.float32) / 32768.0
    language = header.get("language") or None
    if audio.size == 0 or float(np.sqrt(np.mean(audio * audio))) < SILENCE_RMS:
        return {"language": language, "language_probability": 0.0, "words": []}
    segments, info = model.transcribe(
        audio,
        language=language,
        beam_size=5,
        word_timestamps=True,
        # Each passage stands alone: text carried over is how one invented line repeats.
        condition_on_previous_text=False,
        vad_filter=False,
        no_speech_threshold=NO_SPEECH,
        log_prob_threshold=LOG_PROB,
        compression_ratio_threshold=COMPRESSION,
        # Room for fast speech in any language; on noise the model repeats itself up to this
        # many tokens at every temperature it falls back to, so a short passage gets a short limit.
        max_new_tokens=min(MAX_TOKENS, 32 + int(TOKENS_PER_SECOND * audio.size / SAMPLE_RATE)),
    )
    words = []
    for segment in segments:
        if not kept(segment):
            continue
        for w in segment.words or []:
            text = w.word.strip()
            if is_word(text):
                words.append(
                    {"text": text, "start": float(w.start), "end": float(w.end), "probability": float(w.probability)}
                )
    return {"language": info.language, "language_probability": float(info.language_probability), "words": words}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True, help="folder of a converted model (model.bin, config.json, ...)")
    parser.add_argument("--threads", type=int, default=1)
    args = parser.parse_args()
    stdin = sys.stdin.buffer
    stdout = sys.stdout.buffer
    # Only frames go to stdout; a stray print from a library must not break the stream.
    sys.stdout = sys.stderr

    try:
        import numpy as np
        from faster_whisper import WhisperModel

        model = WhisperModel(
            args.model, device="cpu", compute_type="int8", cpu_threads=max(1, args.threads), num_workers=1,
            local_files_only=True,
        )
    except Exception as e:  # noqa: BLE001 - the server shows the reason
        write_frame(stdout, {"error": f"{type(e).__name__}: {e}"})
        return 1
    write_frame(stdout, {"ready": True, "model": args.model})

    while True:
        raw = read_frame(stdin)
        if raw is None:
            return 0
        header = json.loads(raw)
        samples = int(header.get("samples", 0))
        pcm = read_frame(stdin)
        if pcm is None or len(pcm) != 2 * samples:
            raise EOFError("the passage is not the length its header gave")
        try:
            reply = transcribe(model, np, header, pcm)
        except Exception as e:  # noqa: BLE001 - one bad passage fails its job, not the child
            reply = {"error": f"{type(e).__name__}: {e}"}
        write_frame(stdout, reply)


if __name__ == "__main__":
    sys.exit(main())
