# Sourced by the build and test scripts from the checkout's root.
#
# The compiler cache keys on paths relative to the checkout and not on the working directory, so a
# second clone of the same commit on the same machine (a CI runner, a second worktree) compiles
# almost nothing. Set here rather than in a ccache config file, which a clean machine does not have.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
export CCACHE_NOHASHDIR=1
# Objects compiled with a precompiled header (the test and benchmark executables') are cached too.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros"

# ci_stage NAME COMMAND...: runs COMMAND and prints "[ci] stage NAME <seconds> s" when it ends,
# whether it passed or not, so every log shows where the time goes. Returns COMMAND's status.
# COMMAND runs as a job of its own: a shell function then still stops at its first failing command
# under `set -e`, which a `cmd || ...` would switch off.
ci_stage() {
  local name="$1"
  shift
  local start rc=0
  start=$(date +%s)
  "$@" &
  wait "$!" || rc=$?
  echo "[ci] stage $name $(($(date +%s) - start)) s"
  return "$rc"
}
