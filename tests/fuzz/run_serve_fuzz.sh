#!/usr/bin/env bash
# Builds the Serve fuzz target with clang's libFuzzer, ASan and UBSan and runs it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd); root=$(cd "$here/../.." && pwd)
seconds=${1:-60}
out=$(mktemp -d)
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root/src" "$here/serve_fuzz.cpp" "$root/src/config/asset_table.cpp" \
  $(pkg-config --cflags --libs libbrotlienc libbrotlidec) -o "$out/serve_fuzz"
mkdir -p "$out/corpus"
printf '/' > "$out/corpus/1"; printf '/assets/index-x.js?v=1#top' > "$out/corpus/2"
printf 'app://localhost/%%61ssets\\..\\%%FF%%E2%%82/./' > "$out/corpus/3"
"$out/serve_fuzz" -max_total_time="$seconds" -max_len=4096 "$out/corpus"
