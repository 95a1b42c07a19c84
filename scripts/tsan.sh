#!/usr/bin/env bash
# Runs the concurrency tests under ThreadSanitizer: builds the test executables of the threaded
# libraries with clang and -fsanitize=thread in build-tsan/ and runs the tests whose names say they
# exercise threads ("Concurrency" or "Threads" in the test name). Exits non-zero on a failure or a
# race.
#
# The tree is built for that run alone: the libraries as unity builds at -O2 -g1 (the sanitizer
# needs optimisation, not full debug information; at -O2 the instrumented tests take about a fifth
# less time than at -O1), and of the test sources only those that mention either word, each on its
# own, without precompiled headers (so those sources are checked to stand alone) and at the
# libraries' -O2. When the
# release tree's executables exist (scripts/test.sh builds them first), the tests selected here are
# compared with theirs, so a test left out by that choice fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-env.sh
targets=(kestrelmoor_platform_tests kestrelmoor_core_tests kestrelmoor_worldgen_tests kestrelmoor_client_tests kestrelmoor_net_tests)
filter='*Concurrency*:*Threads*'

tsan_build() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
    -DKESTRELMOOR_UNITY_LIBRARIES=ON -DKESTRELMOOR_UNITY_TESTS=OFF -DKESTRELMOOR_TEST_CODE_OPTIONS= -DKESTRELMOOR_TEST_SOURCES_MATCHING='Concurrency|Threads' \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
  cmake --build build-tsan --target "${targets[@]}"
}

exe_of() { find "$1/tests" -type f -name "$2" | head -n 1; }

# The selected tests' names, one a line ("Suite.Name"), sorted: the release tree's unity batches
# register the tests in another order than this tree's sources one by one.
selected_tests() {
  "$@" --gtest_filter="$filter" --gtest_list_tests |
    awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1 }' | LC_ALL=C sort
}

# run_shards NAME EXE: runs the selected tests of EXE as $shards processes side by side, each a
# share of the tests (GoogleTest's sharding), and prints their outputs one after the other. Many of
# these tests compute a single-threaded reference before their threads race, so a second process
# keeps another core busy meanwhile: two processes on two cores, four from four cores on. Fails
# when any share fails.
if [ "$(nproc)" -lt 4 ]; then shards=2; else shards=4; fi
run_shards() {
  local name="$1" exe="$2" i rc=0 pids=()
  for ((i = 0; i < shards; i++)); do
    # Without address-space randomisation: some kernels map memory where TSan's shadow must go.
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i setarch "$(uname -m)" -R "$exe" --gtest_filter="$filter" \
      --gtest_brief=1 >"build-tsan/$name.shard$i.log" 2>&1 &
    pids+=("$!")
  done
  for ((i = 0; i < shards; i++)); do
    wait "${pids[$i]}" || rc=1
    cat "build-tsan/$name.shard$i.log"
  done
  return "$rc"
}

tsan_run() {
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
  local status=0 t exe full
  for t in "${targets[@]}"; do
    exe=$(exe_of build-tsan "$t")
    full=$(exe_of build "$t" 2>/dev/null || true)
    if [ -n "$full" ]; then
      if ! diff <(selected_tests "$full") <(selected_tests setarch "$(uname -m)" -R "$exe") \
           >"build-tsan/$t.selection.diff"; then
        echo "tsan: $t lacks tests the release tree selects (< missing here):"
        cat "build-tsan/$t.selection.diff"
        status=1
      else
        echo "tsan: $t selects the release tree's $(selected_tests "$full" | wc -l) tests"
      fi
    fi
    echo "tsan: $t"
    if ! run_shards "$t" "$exe"; then
      echo "tsan: $t FAILED"
      status=1
    fi
  done
  [ "$status" -eq 0 ] && echo "tsan: no races"
  return "$status"
}

ci_stage tsan-build tsan_build
ci_stage tsan-run tsan_run
