#!/usr/bin/env bash
# Short fuzz runs: builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and runs
# each for a fixed time from a seed corpus made by the real encoder. Exits non-zero on a crash.
# The libraries are unity builds there (the release tree checks that each source stands alone).
# The targets run side by side, one per core, each for its full time.
#
# Env in: KESTRELMOOR_FUZZ_SECONDS   time per target (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-env.sh
seconds="${KESTRELMOOR_FUZZ_SECONDS:-30}"
targets=(chunk_blob_fuzz region_packfile_fuzz protocol_unpack_fuzz net_peer_fuzz net_reassembly_fuzz wav_file_fuzz)
work=build-fuzz/runs

fuzz_build() {
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKESTRELMOOR_FUZZ=ON -DKESTRELMOOR_TESTS=OFF -DKESTRELMOOR_UNITY_LIBRARIES=ON >/dev/null
  cmake --build build-fuzz --target "${targets[@]}" make_fuzz_corpus
}

# fuzz_one TARGET: one run, its output in $work/TARGET.log and its exit status in $work/TARGET.rc.
fuzz_one() {
  local t="$1" rc=0
  "build-fuzz/tests/fuzz/$t" -max_total_time="$seconds" -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$t-" "$work/$t" >"$work/$t.log" 2>&1 || rc=$?
  echo "$rc" >"$work/$t.rc"
}

fuzz_run() {
  rm -rf "$work"
  mkdir -p "$work/artifacts"
  build-fuzz/tests/fuzz/make_fuzz_corpus "$work/chunk_blob_fuzz" "$work/region_packfile_fuzz" \
    "$work/protocol_unpack_fuzz" "$work/net_peer_fuzz" "$work/net_reassembly_fuzz"

  local slots t status=0
  slots=$(nproc)
  for t in "${targets[@]}"; do
    while [ "$(jobs -pr | wc -l)" -ge "$slots" ]; do wait -n || true; done
    echo "fuzz: $t for ${seconds}s"
    fuzz_one "$t" &
  done
  wait

  for t in "${targets[@]}"; do
    if [ "$(cat "$work/$t.rc")" != 0 ]; then
      echo "fuzz: $t FAILED; the end of its log ($work/$t.log):"
      tail -n 40 "$work/$t.log"
      status=1
    else
      grep -E '^stat::number_of_executed_units' "$work/$t.log" | sed "s/^/fuzz: $t /" || true
    fi
  done
  [ "$status" -eq 0 ] && echo "fuzz: no crashes"
  return "$status"
}

ci_stage fuzz-build fuzz_build
ci_stage fuzz-run fuzz_run
