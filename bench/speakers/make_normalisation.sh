#!/bin/sh
# Regenerates server/speakers/normalisation.inc from espeak-ng's English voice variants
# (a synthesiser the speaker tests do not use, so the constants are not fitted to them).
#   bench/speakers/make_normalisation.sh <build-dir>   (speakers_calibrate must be built)
set -eu
build=${1:?build directory}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
i=0
for v in $(espeak-ng --voices=variant | awk 'NR>1 {print $5}' | sed 's#^!v/##' | grep -v -i -E 'whisper|robot|demonic|half|robosoft|croak'); do
  for base in en-us en-gb; do
    i=$((i + 1))
    case $((i % 6)) in
      0) t="The committee will now come to order and the clerk will call the roll." ;;
      1) t="I move that we approve the minutes of the previous meeting as they were distributed." ;;
      2) t="The budget for the coming year includes funds for roads, parks and the library." ;;
      3) t="Members of the public may speak for three minutes on any item not on the agenda." ;;
      4) t="The finance director will present the quarterly report on revenues and spending." ;;
      *) t="We will take a short recess and reconvene in ten minutes." ;;
    esac
    espeak-ng -v "$base+$v" -w "$work/$i.wav" "$t" 2>/dev/null || continue
    sox "$work/$i.wav" -r 16000 -c 1 -b 16 -e signed-integer -t raw "$work/$i.raw" 2>/dev/null || continue
  done
done
"$build/bench/speakers/speakers_calibrate" "$work"/*.raw > "$here/../../server/speakers/normalisation.inc"
echo "wrote server/speakers/normalisation.inc from $i recordings"
