#!/usr/bin/env bash
# Builds and runs the recognition benchmark; prints the real-time factors and their ratio.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BUILD_DIR:-/tmp/build-bench-asr}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target asr_pipeline_bench >/dev/null
exec "$build/asr_pipeline_bench" "$@"
