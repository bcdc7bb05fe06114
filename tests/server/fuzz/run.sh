#!/bin/sh
# Builds the multipart fuzz target with clang's libFuzzer and runs it for $1 seconds (default 60).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
server="$here/../../../server"
out=${FUZZ_OUT:-/tmp/quorvel-multipart-fuzz}
mkdir -p "$out/corpus"
printf '\001--XyZ\r\nContent-Disposition: form-data; name="file"; filename="a.wav"\r\n\r\nRIFF\r\n--XyZ\r\nContent-Disposition: form-data; name="model"\r\n\r\nbase\r\n--XyZ--\r\n' \
  > "$out/corpus/seed"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I"$server" \
  "$here/multipart_fuzz.cpp" "$server/http/multipart.cpp" -o "$out/multipart_fuzz"
"$out/multipart_fuzz" -max_total_time="${1:-60}" -max_len=4096 "$out/corpus"
