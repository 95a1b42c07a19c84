#!/usr/bin/env bash
# Checks that no include runs up a layer. Each table scripts/layers/TREE.txt lists the folders of
# src/TREE/ from the lowest layer to the highest, one layer to a line; folders on one line are peers
# and may include each other, "." stands for the files directly in src/TREE/, and "#" starts a
# comment. A source may include the headers of its own layer and of the layers below it; an include
# of a higher layer, and a folder that no line of its tree's table places, are reported one per line.
# Exits 1 when there is any, 2 on a bad table or argument.
#
#   bash scripts/check-layers.sh [--root SRC_DIR] [--tables TABLE_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=src
tables=scripts/layers
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root="$2"; shift 2 ;;
    --tables) tables="$2"; shift 2 ;;
    *) echo "check-layers: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

status=0
checked=0
for table in "$tables"/*.txt; do
  [ -e "$table" ] || continue
  tree=$(basename "$table" .txt)
  if [ ! -d "$root/$tree" ]; then
    echo "check-layers: $table names a tree $root/$tree that does not exist" >&2
    exit 2
  fi
  folders=$(cd "$root/$tree" && find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
  rc=0
  { grep -rnE --include='*.hpp' --include='*.cpp' --include='*.h' --include='*.inl' \
      "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$tree/" "$root/$tree" || true; } |
    awk -v tree="$tree" -v root="$root" -v table="$table" -v folders="$folders" '
      BEGIN {
        layer = 0
        while ((getline line < table) > 0) {
          sub(/#.*/, "", line)
          n = split(line, names, /[ \t]+/)
          placed = 0
          for (i = 1; i <= n; i++) {
            if (names[i] == "") continue
            if (names[i] in rank) { printf "check-layers: %s places %s twice\n", table, names[i] > "/dev/stderr"; bad = 2 }
            rank[names[i]] = layer; placed = 1
          }
          if (placed) layer++
        }
        nf = split(folders, dirs, "\n")
        for (i = 1; i <= nf; i++)
          if (dirs[i] != "" && !(dirs[i] in rank)) {
            printf "layers: %s/%s is in no layer of %s\n", tree, dirs[i], table; found = 1
          }
        prefix = root "/" tree "/"
      }
      {
        # path:line:text, the path below src/TREE/
        split($0, parts, ":")
        file = parts[1]; lineno = parts[2]
        rel = substr(file, length(prefix) + 1)
        from = (index(rel, "/") ? substr(rel, 1, index(rel, "/") - 1) : ".")
        target = $0
        sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
        inner = substr(target, length(tree) + 2)
        to = (index(inner, "/") ? substr(inner, 1, index(inner, "/") - 1) : ".")
        if (!(to in rank)) {
          printf "layers: %s:%s includes %s, whose folder %s is in no layer of %s\n", file, lineno, target, to, table
          found = 1
        } else if ((from in rank) && rank[to] > rank[from]) {
          printf "layers: %s:%s includes %s: %s/%s lies above %s/%s\n", file, lineno, target, tree, to, tree, from
          found = 1
        }
      }
      END { exit bad ? bad : (found ? 1 : 0) }' || rc=$?
  [ "$rc" -eq 2 ] && exit 2
  [ "$rc" -eq 0 ] || status=1
  checked=$((checked + 1))
done
if [ "$status" -eq 0 ]; then
  echo "check-layers: no include runs up a layer ($checked trees)"
fi
exit "$status"
