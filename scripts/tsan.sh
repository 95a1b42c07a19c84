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

# The selected tests of every executable run as one queue, each test a process of its own, $jobs
# side by side: when one ends the next starts, so the cores stay busy until the queue is empty. (A
# fixed share of each executable's tests per process left one share with the long world-generation
# tests while the other cores idled.) The longest tests, as measured under the sanitizer, start
# first, so that no long one is left to run alone at the end; the rest follow in executable order.
# Many of these tests compute a single-threaded reference before their threads race, so a second
# process keeps another core busy meanwhile: two processes on two cores, four from four cores on.
if [ "$(nproc)" -lt 4 ]; then jobs=2; else jobs=4; fi
long_first=(StandardWorldConcurrencyTest RailRoutesThreadsTest PregenRunnerThreadsTest WorldBootThreadsTest
  RailBridgesThreadsTest WalkGraphThreadsTest RailStopsThreadsTest RailProfileThreadsTest)

# queue_order: reads "EXE TEST" lines and prints them with the long_first suites' tests first, in
# that list's order, then the others as they came.
queue_order() {
  local lines suite
  lines=$(cat)
  for suite in "${long_first[@]}"; do
    grep -E " ${suite}\." <<<"$lines" || true
  done
  grep -vE " ($(IFS='|'; echo "${long_first[*]}"))\." <<<"$lines" || true
}

# run_queue: reads "EXE TEST" lines, runs each test alone in its own process, at most $jobs at once,
# then prints every test's output in queue order. Fails when any test fails.
run_queue() {
  local exe test i=0 rc=0 running=0 logs=() names=()
  mkdir -p build-tsan/tsan-logs
  rm -f build-tsan/tsan-logs/*
  while read -r exe test; do
    local log="build-tsan/tsan-logs/$i.log"
    logs+=("$log")
    names+=("$(basename "$exe") $test")
    i=$((i + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    # Without address-space randomisation: some kernels map memory where TSan's shadow must go.
    (
      setarch "$(uname -m)" -R "$exe" --gtest_filter="$test" --gtest_brief=1 </dev/null >"$log" 2>&1
      echo "$?" >"$log.rc"
    ) &
    running=$((running + 1))
  done
  wait
  for ((i = 0; i < ${#logs[@]}; i++)); do
    cat "${logs[$i]}"
    if [ "$(cat "${logs[$i]}.rc" 2>/dev/null)" != 0 ]; then
      echo "tsan: ${names[$i]} FAILED"
      rc=1
    fi
  done
  return "$rc"
}

tsan_run() {
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
  local status=0 t exe full queue=()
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
    while read -r test; do
      queue+=("$exe $test")
    done < <(selected_tests setarch "$(uname -m)" -R "$exe")
  done
  echo "tsan: ${#queue[@]} tests, $jobs at a time"
  if ! printf '%s\n' "${queue[@]}" | queue_order | run_queue; then
    echo "tsan: FAILED"
    status=1
  fi
  [ "$status" -eq 0 ] && echo "tsan: no races"
  return "$status"
}

ci_stage tsan-build tsan_build
ci_stage tsan-run tsan_run
