#!/usr/bin/env bash
# Installs what is needed, builds every target, runs the concurrency tests under ThreadSanitizer
# and the short fuzz runs, then every test with CTest (its summary closes the output). Exits
# non-zero when any of them fails.
#
# Each stage prints "[ci] stage NAME <seconds> s" when it ends. CTest runs twice: every test but the
# probe runs (stage ctest), then the probe runs (stage ctest-probe), each in parallel; that last
# stage's line and the total are printed just before its summary, which stays the last lines of
# the output.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/build-env.sh
started=$(date +%s)

# hold_summary NAME: passes CTest's output through, holding back its summary (from the "% tests
# passed" line on) until the output ends, then prints stage NAME's line, the total and the summary.
hold_summary() {
  local name="$1" line held=()
  while IFS= read -r line || [ -n "$line" ]; do
    if [ ${#held[@]} -gt 0 ] || [[ "$line" =~ ^[0-9]+%\ tests\ passed ]]; then
      held+=("$line")
    else
      printf '%s\n' "$line"
    fi
  done
  local now
  now=$(date +%s)
  echo "[ci] stage $name $((now - ctest_started)) s"
  echo "[ci] stage total $((now - started)) s"
  [ ${#held[@]} -eq 0 ] || printf '%s\n' "${held[@]}"
}

ci_stage deps bash scripts/install-deps.sh || exit 1
ci_stage release-build bash scripts/build.sh || exit 1

status=0
# Layers: the checker's own fixture cases, then every tree that scripts/layers/ tables.
ci_stage layers bash -c 'bash tests/scripts/check-layers-test.sh && bash scripts/check-layers.sh' || status=1
bash scripts/tsan.sh || status=1
if [ -d tests/fuzz ]; then
  bash scripts/fuzz.sh || status=1
fi
ci_stage ctest ctest --test-dir build --output-on-failure -j "$(nproc)" -LE probe || status=1
# Probe runs last, after the other tests' load: most of them wait on the world's clock for a
# vehicle or a soak and run side by side; those with tight limits run alone (tests/e2e).
ctest_started=$(date +%s)
ctest --test-dir build --output-on-failure -j "$(nproc)" -L probe 2>&1 | hold_summary ctest-probe
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
[ "$status" -eq 0 ] || echo "test.sh: a check above failed" >&2
exit "$status"
