#!/usr/bin/env bash
# Records the audio engine through OpenAL Soft's wave writer (AudioEngineWaveTest) and checks the
# recording with sox: every "sound" window peaks audibly, every "silence" window is silent, and the
# "fade" window is well below the bed before it.
#
# Usage: engine-wave-check.sh WITH_DISPLAY TEST_BINARY WAV
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: $0 WITH_DISPLAY TEST_BINARY WAV" >&2; exit 2; }
with_display="$1" binary="$2" wav="$3"
rm -f "$wav" "$wav.marks"
KESTRELMOOR_WAV="$wav" "$with_display" "$binary" --gtest_filter='AudioEngineWaveTest.*' || exit 1
[ -s "$wav.marks" ] || { echo "no marks written"; exit 1; }

stat_of() { # start end field
  sox "$wav" -n remix 1 trim "$1" "=$2" stat 2>&1 | awk -v f="$3" '$0 ~ f {print $NF}'
}
fail=0
bed_rms=""
while read -r kind start end; do
  peak=$(stat_of "$start" "$end" "Maximum amplitude")
  rms=$(stat_of "$start" "$end" "RMS +amplitude")
  case "$kind" in
    sound)
      awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }'; ok=$?
      bed_rms="$rms" ;;
    silence)
      awk -v p="$peak" 'BEGIN { exit !(p < 0.0001) }'; ok=$? ;;
    fade)
      awk -v r="$rms" -v b="$bed_rms" 'BEGIN { exit !(r > 0 && r < b / 3) }'; ok=$? ;;
    *) ok=1 ;;
  esac
  if [ "$ok" -eq 0 ]; then echo "ok   $kind $start..$end s: peak $peak, RMS $rms"
  else echo "FAIL $kind $start..$end s: peak $peak, RMS $rms"; fail=1; fi
done <"$wav.marks"
exit "$fail"
