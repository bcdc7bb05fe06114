#!/usr/bin/env bash
# Builds and runs the recognition benchmarks, by hand:
#   bench/asr/run.sh [pipeline|accuracy|overhead|throughput|memory|all] [options]   (all: the last four)
# pipeline:   the built-in engine's pipeline against its decoder's own tool: real-time factors.
# accuracy:   word error rates of the built-in engine, "base" and "small" on real recorded speech,
#             a synthetic meeting, and both with noise and through a telephone band.
# overhead:   a Whisper job through the server against faster-whisper alone on the same audio;
#             real-time factors on all cores and on two.
# throughput: 4 jobs on 4 workers against 1 worker.
# memory:     the server's and its children's resident memory idle with 4 workers, and over one
#             long recording (--long: three hours).
# The server measured is this checkout's build/ unless QUORVEL_SERVER (or --server) names another;
# QUORVEL_SERVER_ARGS adds arguments to it. faster-whisper alone runs in .whisper/venv unless
# QUORVEL_WHISPER_PYTHON (or --python) names another. "small" is measured only where its folder
# exists or is given (--model-dir small=PATH). Options: asr_accuracy_bench --help.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BUILD_DIR:-/tmp/build-bench-asr}"
what=${1:-all}
[ $# -gt 0 ] && shift
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
run() {  # run NAME [options]
  cmake --build "$build" --target "asr_$1_bench" >/dev/null
  echo "== $1 (load $(cut -d' ' -f1-3 /proc/loadavg))"
  "$build/asr_$1_bench" "${@:2}"
}
case "$what" in
  pipeline | accuracy | overhead | throughput | memory) run "$what" "$@" ;;
  all) for b in accuracy overhead throughput memory; do run "$b" "$@"; done ;;
  *) sed -n '2,15p' "$0" >&2; exit 2 ;;
esac
