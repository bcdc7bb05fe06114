#!/usr/bin/env bash
# Compiles the Windows resource script with the cross resource compiler and reads the result back.
set -euo pipefail
windres=$1; dir=$2; out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
cd "$dir"
"$windres" --preprocessor=gcc --preprocessor-arg=-E --preprocessor-arg=-xc-header \
  --preprocessor-arg=-DRC_INVOKED --input-format=rc --output-format=coff \
  -i velmora.rc -o "$out/velmora.res"
"$windres" --input-format=coff --output-format=rc -i "$out/velmora.res" > "$out/back.rc"
fail=0
expect() { grep -qF -- "$1" "$out/back.rc" || { echo "missing: $1"; fail=1; }; }
expect '32512 14 /* RT_GROUP_ICON */'
expect '"\040\040\000\000", 1, 32,'   # 32 px, 32-bit, image id 1
expect '"\100\100\000\000", 1, 32,'   # 64 px, 32-bit, image id 2
expect 'FILEVERSION 1, 0, 0, 0'
expect 'FILEOS 0x40004'
expect 'FILETYPE 0x1'
expect 'BLOCK "000004b0"'
expect 'VALUE "CompanyName", "Wendrix"'
expect 'VALUE "ProductVersion", "1.0.0"'
expect 'VALUE "Translation", 0x0, 1200'
expect '1 24 /* RT_MANIFEST */'
expect 'LANGUAGE 9, 1'
[ $fail -eq 0 ] && echo "windows resources: ok"
exit $fail
