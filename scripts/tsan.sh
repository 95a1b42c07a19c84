#!/usr/bin/env bash
# Runs the concurrency tests under ThreadSanitizer: builds the test executables of the threaded
# libraries with -fsanitize=thread in build-tsan/ and runs the tests whose names say they exercise
# threads ("Concurrency" or "Threads" in the test name). Exits non-zero on a failure or a race.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(kestrelmoor_core_tests kestrelmoor_worldgen_tests kestrelmoor_client_tests kestrelmoor_net_tests)
filter='*Concurrency*:*Threads*'

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan --target "${targets[@]}"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
status=0
for t in "${targets[@]}"; do
  exe=$(find build-tsan/tests -type f -name "$t" | head -n 1)
  echo "tsan: $t"
  # Without address-space randomisation: some kernels map memory where TSan's shadow must go.
  if ! setarch "$(uname -m)" -R "$exe" --gtest_filter="$filter" --gtest_brief=1; then
    echo "tsan: $t FAILED"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "tsan: no races"
exit "$status"
