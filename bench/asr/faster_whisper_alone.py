"""faster-whisper alone, the figure the server's Whisper jobs are held against.

Loads the model once, warms it up on the first second of the first file, then transcribes
each file in turn and prints one JSON object a line: the file, the seconds transcribing it
took (model load excluded, as the server's child is warm), the audio's length and the text.

  python faster_whisper_alone.py --model DIR [--threads N] [--beam N] FILE...
"""

import argparse
import json
import os
import sys
import time

os.environ.setdefault("HF_HUB_OFFLINE", "1")  # never reach a model hub

from faster_whisper import WhisperModel  # noqa: E402
from faster_whisper.audio import decode_audio  # noqa: E402


def main() -> int:
    p = argparse.ArgumentParser()
    p.add_argument("--model", required=True)
    p.add_argument("--threads", type=int, default=0)
    p.add_argument("--beam", type=int, default=5)
    p.add_argument("--language", default="en")
    p.add_argument("--no-speech-threshold", type=float, default=0.6)
    p.add_argument("--compression-ratio-threshold", type=float, default=2.4)
    p.add_argument("--log-prob-threshold", type=float, default=-1.0)
    p.add_argument("--no-word-timestamps", action="store_true")
    p.add_argument("files", nargs="+")
    a = p.parse_args()

    model = WhisperModel(a.model, device="cpu", compute_type="int8", cpu_threads=a.threads)

    def transcribe(audio):
        segments, info = model.transcribe(
            audio,
            language=a.language or None,
            beam_size=a.beam,
            word_timestamps=not a.no_word_timestamps,
            no_speech_threshold=a.no_speech_threshold,
            compression_ratio_threshold=a.compression_ratio_threshold,
            log_prob_threshold=a.log_prob_threshold,
            condition_on_previous_text=False,
            vad_filter=False,
        )
        return " ".join(s.text.strip() for s in segments), info

    transcribe(decode_audio(a.files[0])[:16000])
    for f in a.files:
        start = time.monotonic()
        audio = decode_audio(f)  # the server decodes too, so this is timed with the rest
        text, info = transcribe(audio)
        seconds = time.monotonic() - start
        print(json.dumps({"file": f, "seconds": seconds, "duration": info.duration, "text": text}), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
