#!/usr/bin/env bash
# Runs scripts/check-layers.sh on small fixture trees: a tree that keeps its layers passes, an
# include of a higher layer and a folder that no layer places are reported with their file and line,
# and a table that places a folder twice is refused.
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# fixture: src/game/{base,mid,peer,top} and a file directly in src/game/
make_tree() {
  rm -rf "$work/src" "$work/layers"
  mkdir -p "$work/src/game"/{base,mid,peer,top} "$work/layers"
  printf '#include "game/base/A.hpp"\n' > "$work/src/game/mid/B.hpp"
  printf '#include "game/peer/C.hpp"\n#include "other/Z.hpp"\n' > "$work/src/game/mid/B.cpp"
  printf '#include "game/mid/B.hpp"\n' > "$work/src/game/peer/C.hpp"
  printf '#include "game/mid/B.hpp"\n#include "game/Root.hpp"\n' > "$work/src/game/top/D.cpp"
  printf '#include "game/top/D.hpp"\n' > "$work/src/game/Main.cpp"
  printf '// nothing\n' > "$work/src/game/base/A.hpp"
  printf '# lowest first\nbase\nmid peer  # peers\ntop\n.\n' > "$work/layers/game.txt"
}

# expect NAME STATUS PATTERN: the last run's exit status and a line of its output
expect() {
  local name="$1" want="$2" pattern="$3"
  if [ "$rc" -ne "$want" ] || ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAIL $name: exit $rc (want $want), output:"
    printf '%s\n' "$out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}
run() { rc=0; out=$(bash "$here/scripts/check-layers.sh" --root "$work/src" --tables "$work/layers" 2>&1) || rc=$?; }

make_tree
# top/D.cpp includes game/Root.hpp, which lies in "." above it
run
expect "the root folder lies above top" 1 'top/D.cpp:2 includes game/Root.hpp: game/\. lies above game/top'

make_tree
printf '#include "game/mid/B.hpp"\n' > "$work/src/game/top/D.cpp"
run
expect "a tree that keeps its layers" 0 'no include runs up a layer \(1 trees\)'

make_tree
printf '#include "game/mid/B.hpp"\n' > "$work/src/game/top/D.cpp"
printf '// x\n  #  include "game/top/D.hpp"\n' > "$work/src/game/base/E.hpp"
run
expect "an upward include" 1 'base/E.hpp:2 includes game/top/D.hpp: game/top lies above game/base'

make_tree
printf '#include "game/mid/B.hpp"\n' > "$work/src/game/top/D.cpp"
mkdir -p "$work/src/game/extra"
run
expect "a folder in no layer" 1 'game/extra is in no layer of'

make_tree
printf '#include "game/gone/G.hpp"\n' > "$work/src/game/top/D.cpp"
run
expect "an include of a folder in no layer" 1 'top/D.cpp:1 includes game/gone/G.hpp, whose folder gone is in no layer'

make_tree
printf 'base\nmid\nbase\ntop peer .\n' > "$work/layers/game.txt"
run
expect "a folder placed twice" 2 'places base twice'

[ "$failures" -eq 0 ] || { echo "check-layers-test: $failures failed"; exit 1; }
echo "check-layers-test: all passed"
