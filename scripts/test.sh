#!/usr/bin/env bash
# Installs what is needed, builds every target, runs the concurrency tests under ThreadSanitizer
# and the short fuzz runs, then every test with CTest (its summary closes the output). Exits
# non-zero when any of them fails.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1
bash scripts/build.sh || exit 1

status=0
bash scripts/tsan.sh || status=1
if [ -d tests/fuzz ]; then
  bash scripts/fuzz.sh || status=1
fi
ctest --test-dir build --output-on-failure -j "$(nproc)" -LE probe || status=1
# Probe runs last and one at a time, so that their deadlines never depend on parallel load.
ctest --test-dir build --output-on-failure -L probe || status=1
[ "$status" -eq 0 ] || echo "test.sh: a check above failed" >&2
exit "$status"
