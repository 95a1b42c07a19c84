#!/usr/bin/env bash
# Checks kestrelmoor-tool street-map from the outside. Kept apart from the other tool checks as a
# whole city's map is the slowest of them: CTest runs the two side by side.
source "$(dirname "$0")/tool-test-lib.sh" "$@"

# street-map: the digest does not depend on the thread count and does depend on the seed; the PNG
# is one pixel per column of the square of zone cells the "cells" line names and shows asphalt,
# sidewalk, road paint, open organic ground and outlined lots. Block (1, 0) of this seed is a city
# whose organic streets fill 28 x 28 zone cells.
street_map() { "$tool" street-map --seed "$1" --city "$2" "${@:3}"; }
street_map 12648430 1,0 "$tmp/sm-1.png" >"$tmp/sm-1"; check "street-map: exit 0" $?
street_map 12648430 1,0 --threads 8 "$tmp/sm-8.png" >"$tmp/sm-8"
street_map 12648431 0,0 --threads 8 "$tmp/sm-other.png" >"$tmp/sm-other"
same_for_threads street-map "$tmp/sm-1" "$tmp/sm-8" "$tmp/sm-other" 8
grep -qxE 'cells 36,4 28x28 lots [0-9]+' "$tmp/sm-1"; check "street-map: the city's cells and lots are listed" $?
# The map has 51 million pixels: its size is read from the header alone, and its colours are
# listed once each (a histogram would count every pixel, twice the time).
[ "$(identify -ping -format '%w %h' "$tmp/sm-1.png")" = "7168 7168" ]; check "street-map: one pixel per column" $?
sm_colours=$(convert "$tmp/sm-1.png" -unique-colors txt:- | grep -oE '\( *[0-9]+, *[0-9]+, *[0-9]+\)' | tr -d ' ()')
for c in 70,70,70 200,200,200 250,250,250 150,190,120 255,120,0 50,50,60; do
  grep -qxF "$c" <<<"$sm_colours"; check "street-map: the map shows colour $c" $?
done
expect_exit "street-map of a block without a city" 1 "$tool" street-map --seed 12648430 --city -1,0 "$tmp/a.png"
grep -qF "street-map: city block -1,0 has no city" "$tmp/err"; check "street-map: the missing city is named" $?
expect_exit "street-map without arguments" 2 "$tool" street-map
grep -qxF 'usage: kestrelmoor-tool street-map --seed S --city X,Z [--threads T] OUT' "$tmp/err"
check "street-map usage line" $?
expect_exit "street-map with a malformed city" 2 "$tool" street-map --seed 1 --city 1 "$tmp/a.png"
expect_exit "street-map with a city of three numbers" 2 "$tool" street-map --seed 1 --city 1,2,3 "$tmp/a.png"
expect_exit "street-map with 0 threads" 2 "$tool" street-map --seed 1 --city 0,0 --threads 0 "$tmp/a.png"
finish street-map
