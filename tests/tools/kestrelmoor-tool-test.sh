#!/usr/bin/env bash
# Checks kestrelmoor-tool from the outside: output of each subcommand, exit codes, usage lines.
set -u
tool="$1"
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

check() { # description, condition result
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi
}
expect_exit() { # description, expected code, command...
  local desc="$1" want="$2"; shift 2
  "$@" >"$tmp/out" 2>"$tmp/err"; local got=$?
  [ "$got" -eq "$want" ]; check "$desc (exit $got, want $want)" $?
}

# reference: every value as listed, hex in upper case
"$tool" reference >"$tmp/ref"
for want in "Mix(0, 0) = 0xE220A8397B1DCDAF" "Mix(1, 2) = 0xE9EF5E7BA7738315" \
            'Derive(0, "abc", 0) = 0x3F86432B3745B8F0' "Derive(1, -1, 2, 3, 0) = 0x4239F99E83FDA315" \
            "Derive(1, -1, 2, 3, 7) = 0xC5418654924747B4" \
            "DeterministicRng(0) state = 0xE220A8397B1DCDAF, 0x6E789E6AA1B965F4, 0x06C45D188009454F, 0xF88BB8A8724C81EC" \
            "DeterministicRng(0) NextUInt64 = 0x99EC5F36CB75F2B4" "DeterministicRng(0) NextInt(10) x5 = 6, 7, 1, 4, 7"; do
  grep -qxF "$want" "$tmp/ref"; check "reference: $want" $?
done

# materials: 189 lines, water's text form
"$tool" materials >"$tmp/mat"
[ "$(wc -l <"$tmp/mat")" -eq 189 ]; check "materials: 189 lines" $?
grep -qxF "Material { Id = 5, Name = water, Rgba = 1338243008, Flags = Transparent, Liquid }" "$tmp/mat"
check "materials: water" $?

# hash: agrees with xxhsum on non-uniform data, empty file too
head -c 100003 /dev/urandom >"$tmp/data.bin"
: >"$tmp/empty.bin"
for f in "$tmp/data.bin" "$tmp/empty.bin"; do
  [ "$("$tool" hash "$f")" = "$(xxhsum -H1 "$f" | cut -d' ' -f1)" ]; check "hash: agrees with xxhsum on $(basename "$f")" $?
done

expect_exit "no subcommand" 2 "$tool"
grep -q '^usage: ' "$tmp/err"; check "no subcommand prints usage" $?
expect_exit "unknown subcommand" 2 "$tool" frobnicate
grep -q 'usage: ' "$tmp/err"; check "unknown subcommand prints usage" $?
expect_exit "hash without file" 2 "$tool" hash
grep -qxF 'usage: kestrelmoor-tool hash FILE' "$tmp/err"; check "hash usage line" $?
expect_exit "reference with extra argument" 2 "$tool" reference extra
expect_exit "hash of a missing file" 1 "$tool" hash "$tmp/missing"
expect_exit "hash of a directory" 1 "$tool" hash "$tmp"

[ "$fail" -eq 0 ] && echo "all tool checks passed"
exit "$fail"
