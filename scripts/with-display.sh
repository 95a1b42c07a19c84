#!/usr/bin/env bash
# Runs one command under its own virtual X display with Mesa's software OpenGL (llvmpipe), and
# OpenAL Soft without a sound device: the null driver, or the wave writer when KESTRELMOOR_WAV
# names a file to record what is played. Cleans up after itself; the exit status is the command's.
#
# Usage:  scripts/with-display.sh COMMAND [ARGS...]
# Env in: KESTRELMOOR_WAV      WAV file to record into (default: no recording, null driver)
#         KESTRELMOOR_SCREEN   Xvfb screen geometry (default 1280x720x24)
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

tmp=$(mktemp -d /tmp/kestrelmoor-display.XXXXXX)
xpid=""
cleanup() {
  if [ -n "$xpid" ]; then
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# -displayfd: Xvfb picks a free display number and reports it once it accepts clients, so
# parallel runs never race for a number.
Xvfb -displayfd 3 -screen 0 "${KESTRELMOOR_SCREEN:-1280x720x24}" -nolisten tcp -noreset \
     3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 200); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$tmp/display" ]; then
  echo "with-display: Xvfb did not start:" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$tmp/display")"

export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
# glibc heap trimming can make llvmpipe several times slower; a high trim threshold avoids it.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:-glibc.malloc.trim_threshold=134217728}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$tmp}"

if [ -n "${KESTRELMOOR_WAV:-}" ]; then
  # OpenAL Soft's wave back end takes its file name from a config file only.
  wav="$KESTRELMOOR_WAV"
  case "$wav" in /*) ;; *) wav="$PWD/$wav" ;; esac
  printf '[general]\ndrivers = wave\nfrequency = 48000\n\n[wave]\nfile = %s\n' "$wav" > "$tmp/alsoft.conf"
  export ALSOFT_CONF="$tmp/alsoft.conf" ALSOFT_DRIVERS=wave
else
  export ALSOFT_DRIVERS=null
fi

"$@"
