#!/usr/bin/env bash
# Checks kestrelmoor-tool from the outside: output of each subcommand, exit codes, usage lines.
source "$(dirname "$0")/tool-test-lib.sh" "$@"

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

# region-write then region-dump: the same chunks and checksums, every frame valid
"$tool" region-write "$tmp/r.0.0.0.kmr" 12 7 >"$tmp/w.txt"; check "region-write exits 0" $?
[ "$(grep -c '^chunk=' "$tmp/w.txt")" -eq 12 ]; check "region-write: 12 chunk lines" $?
[ "$(grep -o 'checksum=[0-9a-f]*' "$tmp/w.txt" | sort -u | wc -l)" -ge 3 ]; check "region-write: varied chunks" $?
"$tool" region-dump "$tmp/r.0.0.0.kmr" >"$tmp/d.txt"; check "region-dump exits 0" $?
diff <(grep -o 'chunk=[^ ]* checksum=[0-9a-f]\{16\} payload=[0-9]*' "$tmp/w.txt") \
     <(grep -o 'chunk=[^ ]* checksum=[0-9a-f]\{16\} payload=[0-9]*' "$tmp/d.txt") >/dev/null
check "region-dump lists what region-write wrote" $?
[ "$(grep -c '^frame=.* valid$' "$tmp/d.txt")" -eq 12 ]; check "region-dump: 12 valid frames" $?
grep -q '^summary frames=12 valid=12 invalid=0 chunks=12 ' "$tmp/d.txt"; check "region-dump summary" $?
"$tool" region-write "$tmp/r.0.0.0.kmr" 12 8 >"$tmp/w8.txt"
! diff -q <(grep -o 'checksum=.*' "$tmp/w.txt") <(grep -o 'checksum=.*' "$tmp/w8.txt") >/dev/null
check "region-write: another seed, other chunks" $?
"$tool" region-write "$tmp/r.0.0.0.kmr" 12 7 >/dev/null

# Independent readers: the header by od, the first frame's hash by xxhsum, its payload inflated by
# gzip (a gzip header before the raw deflate stream) and hashed by xxhsum.
f="$tmp/r.0.0.0.kmr"
[ "$(head -c 4 "$f")" = "KMR2" ]; check "file magic KMR2" $?
[ "$(od -An -td4 -j4 -N20 "$f" | xargs)" = "2 33 0 0 0" ]; check "header: layout 2, generator 33, region 0 0 0" $?
[ "$(tail -c +25 "$f" | head -c 4)" = "KMCE" ]; check "frame magic KMCE" $?
len=$(od -An -tu4 -j28 -N4 "$f" | tr -d ' ')
[ "$(tail -c +33 "$f" | head -c 4)" = "KMC1" ]; check "blob magic KMC1" $?
want=$(od -An -tx8 -j$((32 + len)) -N8 "$f" | tr -d ' ')
[ "$(tail -c +25 "$f" | head -c $((8 + len)) | xxhsum -H1 | cut -d' ' -f1)" = "$want" ]; check "frame hash agrees with xxhsum" $?
n=$(od -An -tu4 -j$((32 + 32)) -N4 "$f" | tr -d ' ')
[ $((n + 36)) -eq "$len" ]; check "blob is 36 header bytes plus the payload" $?
{ printf '\037\213\010\000\000\000\000\000\000\003'; tail -c +$((32 + 36 + 1)) "$f" | head -c "$n"; } \
  | gzip -dc 2>/dev/null >"$tmp/voxels.bin"
[ "$(wc -c <"$tmp/voxels.bin")" -eq 65536 ]; check "payload inflates to 65536 bytes" $?
first=$(grep -m1 -o 'checksum=[0-9a-f]*' "$tmp/w.txt" | cut -d= -f2)
[ "$(xxhsum -H1 "$tmp/voxels.bin" | cut -d' ' -f1)" = "$first" ]; check "chunk checksum agrees with xxhsum of the voxels" $?

# A truncated copy loses only its torn last frame; a flipped byte loses that frame and the rest
size=$(wc -c <"$f")
head -c $((size - 10)) "$f" >"$tmp/r.cut.kmr"
"$tool" region-dump "$tmp/r.cut.kmr" >"$tmp/cut.txt"; check "region-dump of a truncated file exits 0" $?
grep -q '^summary frames=11 valid=11 ' "$tmp/cut.txt"; check "truncated: 11 frames kept" $?
off=$(grep '^frame=5 ' "$tmp/d.txt" | sed 's/.*offset=\([0-9]*\).*/\1/')
cp "$f" "$tmp/r.flip.kmr"
printf '\377' | dd of="$tmp/r.flip.kmr" bs=1 seek=$((off + 60)) conv=notrunc status=none
"$tool" region-dump "$tmp/r.flip.kmr" >"$tmp/flip.txt"
grep -q '^summary frames=5 valid=5 .*stop=frame hash mismatch$' "$tmp/flip.txt"; check "flipped byte: frames before it kept" $?
grep -q '^frame=5 .*invalid: frame hash mismatch' "$tmp/flip.txt"; check "flipped byte: reported at its frame" $?

# Not a region pack file: exit 1
cp "$f" "$tmp/r.magic.kmr"; printf 'X' | dd of="$tmp/r.magic.kmr" bs=1 seek=0 conv=notrunc status=none
expect_exit "region-dump of a wrong magic" 1 "$tool" region-dump "$tmp/r.magic.kmr"
expect_exit "region-dump of a random file" 1 "$tool" region-dump "$tmp/data.bin"
expect_exit "region-dump of an empty file" 1 "$tool" region-dump "$tmp/empty.bin"
expect_exit "region-dump of a missing file" 1 "$tool" region-dump "$tmp/missing"
head -c 24 "$f" >"$tmp/r.head.kmr"
"$tool" region-dump "$tmp/r.head.kmr" >"$tmp/head.txt"; check "header-only file is a region pack file" $?
grep -q '^summary frames=0 ' "$tmp/head.txt"; check "header-only file: no frames" $?
expect_exit "region-dump without file" 2 "$tool" region-dump
grep -qxF 'usage: kestrelmoor-tool region-dump FILE' "$tmp/err"; check "region-dump usage line" $?
expect_exit "region-write without arguments" 2 "$tool" region-write "$tmp/x.kmr"
grep -qxF 'usage: kestrelmoor-tool region-write FILE COUNT SEED' "$tmp/err"; check "region-write usage line" $?
expect_exit "region-write with a bad count" 2 "$tool" region-write "$tmp/x.kmr" many 1
expect_exit "region-write with too many chunks" 2 "$tool" region-write "$tmp/x.kmr" 1025 1
expect_exit "region-write with a bad seed" 2 "$tool" region-write "$tmp/x.kmr" 1 -1

expect_exit "no subcommand" 2 "$tool"
grep -q '^usage: ' "$tmp/err"; check "no subcommand prints usage" $?
expect_exit "unknown subcommand" 2 "$tool" frobnicate
grep -q 'usage: ' "$tmp/err"; check "unknown subcommand prints usage" $?
# The listing comes from the subcommands' registrations: one line per subcommand, each the very
# line that subcommand prints on bad arguments
"$tool" 2>"$tmp/listing"
listed=$(sed -n 's/^  kestrelmoor-tool \([^ ]*\).*/\1/p' "$tmp/listing")
[ "$(echo "$listed" | wc -l)" -ge 10 ]; check "usage listing: a line per subcommand" $?
[ "$(sed -n '1s/^usage: kestrelmoor-tool <\(.*\)> \[ARGS...\]$/\1/p' "$tmp/listing")" = "$(echo "$listed" | paste -sd'|')" ]
check "usage listing: the names line matches the lines below it" $?
for name in $listed; do
  "$tool" "$name" bad-1 bad-2 bad-3 bad-4 >/dev/null 2>"$tmp/own"
  grep -qxF "  kestrelmoor-tool $(sed -n 's/^usage: kestrelmoor-tool //p' "$tmp/own")" "$tmp/listing"
  check "usage listing: $name prints its listed line" $?
done
expect_exit "hash without file" 2 "$tool" hash
grep -qxF 'usage: kestrelmoor-tool hash FILE' "$tmp/err"; check "hash usage line" $?
expect_exit "reference with extra argument" 2 "$tool" reference extra
expect_exit "hash of a missing file" 1 "$tool" hash "$tmp/missing"
expect_exit "hash of a directory" 1 "$tool" hash "$tmp"

# tier-map: the digest does not depend on the thread count, does depend on the seed, and is the
# XXH64 of the kinds the PNG shows (its colours mapped back to kind bytes, hashed by xxhsum)
terrain_palette="40,90,170 230,215,150 150,200,110 90,150,70 140,115,80 240,240,240 80,160,210"
continent_palette="16,40,96 32,80,160 220,200,140 110,170,80 150,130,80 235,235,235"
tier_map() { "$tool" tier-map --seed "$1" --tier "$2" --x -40 --z -24 --size 64 "${@:3}"; }
kind_bytes() { # png palette: the kind of every pixel as \0NNN escapes; fails on a colour not in the palette
  convert "$1" -depth 8 rgb:- | od -An -v -tu1 | awk -v pal="$2" '
    BEGIN { n = split(pal, p, " "); for (i = 1; i <= n; i++) kind[p[i]] = i - 1 }
    { for (i = 1; i <= NF; i++) { v[c++] = $i; if (c == 3) { key = v[0] "," v[1] "," v[2]; if (!(key in kind)) bad = 1; printf "\\0%o", kind[key]; c = 0 } } }
    END { exit bad }'
}
for tier in terrain continent; do
  palette="${tier}_palette"
  tier_map 12648430 "$tier" "$tmp/$tier-1.png" >"$tmp/$tier-1"; check "tier-map $tier: exit 0" $?
  tier_map 12648430 "$tier" --threads 4 "$tmp/$tier-4.png" >"$tmp/$tier-4"
  tier_map 12648431 "$tier" --threads 4 "$tmp/$tier-other.png" >"$tmp/$tier-other"
  same_for_threads "tier-map $tier" "$tmp/$tier-1" "$tmp/$tier-4" "$tmp/$tier-other" 4
  d1=$(digest_of "$tmp/$tier-1")
  [ "$(identify -format '%w %h' "$tmp/$tier-1.png")" = "64 64" ]; check "tier-map $tier: PNG is 64x64" $?
  [ "$(identify -format '%k' "$tmp/$tier-1.png")" -gt 1 ]; check "tier-map $tier: PNG has more than one colour" $?
  bytes=$(kind_bytes "$tmp/$tier-1.png" "${!palette}"); check "tier-map $tier: every pixel has a kind colour" $?
  printf '%b' "$bytes" >"$tmp/$tier-kinds.bin"
  [ "$(wc -c <"$tmp/$tier-kinds.bin")" -eq 4096 ] && [ "$(xxhsum -H1 "$tmp/$tier-kinds.bin" 2>/dev/null | cut -d' ' -f1)" = "$d1" ]
  check "tier-map $tier: digest is xxhsum of the PNG's kinds" $?
done
# The seed forms of the client's --world-seed name the same world here; so do the tool's own hex form
for form in "+12648430" " 12648430 " "0xC0FFEE"; do
  tier_map "$form" terrain "$tmp/form.png" >"$tmp/form"
  [ "$(digest_of "$tmp/form")" = "$(digest_of "$tmp/terrain-1")" ]; check "tier-map: seed '$form' is seed 12648430" $?
done
expect_exit "tier-map at the 64-bit edge" 0 "$tool" tier-map --seed -1 --tier terrain --x 9223372036854775800 \
  --z -9223372036854775808 --size 16 --threads 2 "$tmp/edge.png"
expect_exit "tier-map without arguments" 2 "$tool" tier-map
grep -qxF 'usage: kestrelmoor-tool tier-map --seed S --tier continent|terrain --x X --z Z --size N [--threads T] OUT' "$tmp/err"
check "tier-map usage line" $?
expect_exit "tier-map without OUT" 2 "$tool" tier-map --seed 1 --tier terrain --x 0 --z 0 --size 8
expect_exit "tier-map with two OUTs" 2 "$tool" tier-map --seed 1 --tier terrain --x 0 --z 0 --size 8 "$tmp/a.png" "$tmp/b.png"
expect_exit "tier-map without --z" 2 "$tool" tier-map --seed 1 --tier terrain --x 0 --size 8 "$tmp/a.png"
expect_exit "tier-map with tier region" 2 "$tool" tier-map --seed 1 --tier region --x 0 --z 0 --size 8 "$tmp/a.png"
expect_exit "tier-map with size 0" 2 "$tool" tier-map --seed 1 --tier terrain --x 0 --z 0 --size 0 "$tmp/a.png"
expect_exit "tier-map with size 4097" 2 "$tool" tier-map --seed 1 --tier terrain --x 0 --z 0 --size 4097 "$tmp/a.png"
expect_exit "tier-map with 0 threads" 2 "$tool" tier-map --seed 1 --tier terrain --x 0 --z 0 --size 8 --threads 0 "$tmp/a.png"
expect_exit "tier-map with a malformed x" 2 "$tool" tier-map --seed 1 --tier terrain --x 1e3 --z 0 --size 8 "$tmp/a.png"
expect_exit "tier-map with a malformed seed" 2 "$tool" tier-map --seed 12a --tier terrain --x 0 --z 0 --size 8 "$tmp/a.png"
expect_exit "tier-map with an unknown option" 2 "$tool" tier-map --seed 1 --tier terrain --x 0 --z 0 --size 8 --frob 1 "$tmp/a.png"
expect_exit "tier-map with a missing value" 2 "$tool" tier-map --tier terrain --x 0 --z 0 --size 8 "$tmp/a.png" --seed
expect_exit "tier-map into a missing folder" 1 "$tool" tier-map --seed 1 --tier terrain --x 0 --z 0 --size 8 "$tmp/missing/a.png"

# net-connect: against the loopback listener (connects, receives its 12-byte payload, closes
# cleanly), against a port nobody answers on, and with bad arguments. The connected run lasts a
# fixed time and then hangs up: a few seconds, for a loaded machine to deliver the payload, and
# less than the transport's silence timeout, as the listener answers no pings.
if [ -n "$listener" ]; then
  "$listener" >"$tmp/listener.out" 2>&1 &
  listener_pid=$!
  wait_until "the listener's port" "$listener_pid" grep -q '^port=' "$tmp/listener.out"
  port=$(sed -n 's/^port=//p' "$tmp/listener.out")
  expect_exit "net-connect to the listener" 0 "$tool" net-connect "127.0.0.1:$port" --seconds 4
  grep -qxF "connected 127.0.0.1:$port" "$tmp/out"; check "net-connect: connected line" $?
  grep -qxF "received 12 bytes on channel 0" "$tmp/out"; check "net-connect: payload size" $?
  wait "$listener_pid"; check "listener saw one clean disconnect" $?
  grep -qxF "disconnect size=9" "$tmp/listener.out"; check "net-connect: a 9-byte disconnect" $?
  "$listener" >"$tmp/listener2.out" 2>&1 &
  listener2_pid=$!
  wait_until "the second listener's port" "$listener2_pid" grep -q '^port=' "$tmp/listener2.out"
  port2=$(sed -n 's/^port=//p' "$tmp/listener2.out")
  expect_exit "net-connect sending reliable payloads" 0 "$tool" net-connect "127.0.0.1:$port2" --seconds "$hang_guard" \
    --send-reliable 5 --size 100
  grep -qxF "delivered 5" "$tmp/out"; check "net-connect: delivered line" $?
  wait "$listener2_pid"; check "second listener saw one clean disconnect" $?
  expect_exit "net-connect to a silent port" 1 "$tool" net-connect "localhost:$port" --seconds 1
  ! grep -q '^connected' "$tmp/out"; check "net-connect: never connected" $?
else
  echo "FAIL net-connect: no listener given"; fail=1
fi
expect_exit "net-connect to an unknown host" 1 "$tool" net-connect no-such-host.invalid --seconds 1
grep -qxF "disconnected UnknownHost" "$tmp/out"; check "net-connect: unknown host reported" $?
expect_exit "net-connect without a host" 2 "$tool" net-connect
grep -qxF 'usage: kestrelmoor-tool net-connect HOST[:PORT] [--seconds N] [--send-reliable N --size B] [--hello NAME]' "$tmp/err"; check "net-connect usage line" $?
expect_exit "net-connect with port 0" 2 "$tool" net-connect 127.0.0.1:0
expect_exit "net-connect with a bad port" 2 "$tool" net-connect 127.0.0.1:70000
expect_exit "net-connect with bad seconds" 2 "$tool" net-connect 127.0.0.1 --seconds x
expect_exit "net-connect with two hosts" 2 "$tool" net-connect a b
expect_exit "net-connect with a count but no size" 2 "$tool" net-connect 127.0.0.1 --send-reliable 3
expect_exit "net-connect with size 0" 2 "$tool" net-connect 127.0.0.1 --send-reliable 3 --size 0
# decode: a message's text form, or "dropped" and exit 1
[ "$("$tool" decode 2c03000a00)" = "QueueStatusMsg { Position = 3, Size = 10 }" ]; check "decode: queue status" $?
[ "$("$tool" decode "20 0000000000000000 00 0000 0300 6869")" = "ChatMsg { ActorId = 0, Channel = 0, Sender = , Text = hi }" ]
check "decode: chat line with spaces between bytes" $?
expect_exit "decode: a short body" 1 "$tool" decode 2c0300
[ "$(cat "$tmp/out")" = "dropped" ]; check "decode: a short body prints dropped" $?
expect_exit "decode: an id without a message" 1 "$tool" decode 00
expect_exit "decode: a count over its cap" 1 "$tool" decode 0a41
expect_exit "decode: not hexadecimal" 1 "$tool" decode 2g
expect_exit "decode: an odd digit count" 1 "$tool" decode 2c0
expect_exit "decode without arguments" 2 "$tool" decode
grep -qxF 'usage: kestrelmoor-tool decode HEX' "$tmp/err"; check "decode usage line" $?
# mesh-stats: counts of each list, lights and the time per mesh; neighbours are solid
mesh_stats() { "$tool" mesh-stats "$1" >"$tmp/mesh-$1.txt"; }
count_of() { sed -n "s/^$2 vertices=\([0-9]*\) indices=\([0-9]*\)$/\1 \2/p" "$tmp/mesh-$1.txt"; }
for p in single slab terrain checker; do
  mesh_stats "$p"; check "mesh-stats $p: exit 0" $?
  grep -qxF "pattern $p" "$tmp/mesh-$p.txt"; check "mesh-stats $p: names the pattern" $?
  grep -qE '^time_us [0-9]+\.[0-9] runs=[0-9]+$' "$tmp/mesh-$p.txt"; check "mesh-stats $p: time per mesh" $?
  grep -qxF "lights 0" "$tmp/mesh-$p.txt"; check "mesh-stats $p: no lights" $?
done
[ "$(count_of single opaque)" = "24 36" ]; check "mesh-stats single: 6 quads" $?
grep -qxF "gpu_bytes 336" "$tmp/mesh-single.txt"; check "mesh-stats single: 24 x 8 + 36 x 4 GPU bytes" $?
# The slab touches the solid neighbours on four sides: those faces are hidden, only the top and
# the bottom remain, split where the neighbours darken the border corners.
[ "$(count_of slab opaque | cut -d' ' -f1)" -gt 8 ]; check "mesh-stats slab: border corners darkened" $?
# Every stone face of the checkerboard is visible except those toward the solid neighbours:
# 6 x 16384 - 6 x 512 quads.
[ "$(count_of checker opaque)" = "380928 571392" ]; check "mesh-stats checker: 95232 quads" $?
read -r tv ti <<<"$(count_of terrain opaque)"
[ "${tv:-0}" -gt 0 ] && [ $(( ${ti:-1} * 2 )) -eq $(( ${tv:-0} * 3 )) ]; check "mesh-stats terrain: 6 indices per 4 vertices" $?
for p in single slab terrain checker; do
  [ "$(count_of "$p" transparent)" = "0 0" ] && [ "$(count_of "$p" water)" = "0 0" ]
  check "mesh-stats $p: no transparent or water quads" $?
done
expect_exit "mesh-stats without pattern" 2 "$tool" mesh-stats
grep -qxF 'usage: kestrelmoor-tool mesh-stats single|slab|terrain|checker' "$tmp/err"; check "mesh-stats usage line" $?
expect_exit "mesh-stats of an unknown pattern" 2 "$tool" mesh-stats city
expect_exit "mesh-stats with two patterns" 2 "$tool" mesh-stats single slab
# heightmap: the digest does not depend on the thread count, does depend on the seed; the spawn
# city is drawn at the origin, rivers and every settlement kind appear, and the cities of the
# square are listed with their names
heightmap() { "$tool" heightmap --seed "$1" --x -32768 --z -32768 --size 256 --step 256 "${@:2}"; }
heightmap 77 "$tmp/hm-1.png" >"$tmp/hm-1"; check "heightmap: exit 0" $?
heightmap 77 --threads 8 "$tmp/hm-8.png" >"$tmp/hm-8"
heightmap 78 --threads 8 "$tmp/hm-other.png" >"$tmp/hm-other"
same_for_threads heightmap "$tmp/hm-1" "$tmp/hm-8" "$tmp/hm-other" 8
diff <(grep '^city ' "$tmp/hm-1") <(grep '^city ' "$tmp/hm-8") >/dev/null; check "heightmap: same cities with 1 and 8 threads" $?
[ "$(identify -format '%w %h' "$tmp/hm-1.png")" = "256 256" ]; check "heightmap: PNG is 256x256" $?
[ "$(convert "$tmp/hm-1.png" -format '%[pixel:p{128,128}]' info:)" = "srgb(220,40,40)" ]; check "heightmap: the spawn city at the origin" $?
colours=$(convert "$tmp/hm-1.png" -format %c histogram:info:-)
for c in "30,90,255" "220,40,40" "240,150,20" "250,230,60"; do
  grep -qF "($c)" <<<"$colours"; check "heightmap: colour $c present" $?
done
grep -qE '^city 0 0 [A-Z][a-z]+$' "$tmp/hm-1"; check "heightmap: the spawn city is listed by name" $?
[ "$(grep -cE '^city -?[0-9]+ -?[0-9]+ [A-Z][a-z]+$' "$tmp/hm-1")" -ge 2 ]; check "heightmap: more cities listed" $?
expect_exit "heightmap at the 64-bit edge" 0 "$tool" heightmap --seed -1 --x 9223372036854775000 --z -9223372036854775808 \
  --size 8 --step 100 --threads 2 "$tmp/hm-edge.png"
expect_exit "heightmap past the 64-bit edge" 2 "$tool" heightmap --seed 1 --x 9223372036854775000 --z 0 --size 10 --step 100 "$tmp/a.png"
expect_exit "heightmap without arguments" 2 "$tool" heightmap
grep -qxF 'usage: kestrelmoor-tool heightmap --seed S --x X --z Z --size N --step K [--threads T] OUT' "$tmp/err"
check "heightmap usage line" $?
expect_exit "heightmap without --step" 2 "$tool" heightmap --seed 1 --x 0 --z 0 --size 8 "$tmp/a.png"
expect_exit "heightmap with step 0" 2 "$tool" heightmap --seed 1 --x 0 --z 0 --size 8 --step 0 "$tmp/a.png"
expect_exit "heightmap with size 4097" 2 "$tool" heightmap --seed 1 --x 0 --z 0 --size 4097 --step 1 "$tmp/a.png"
expect_exit "heightmap with a repeated option" 2 "$tool" heightmap --seed 1 --seed 2 --x 0 --z 0 --size 8 --step 1 "$tmp/a.png"
expect_exit "heightmap with 65 threads" 2 "$tool" heightmap --seed 1 --x 0 --z 0 --size 8 --step 1 --threads 65 "$tmp/a.png"
expect_exit "heightmap into a missing folder" 1 "$tool" heightmap --seed 1 --x 0 --z 0 --size 8 --step 1 "$tmp/missing/a.png"

# kinematics: one vehicle over one cycle, one CSV row per tick
expect_exit "kinematics of a metro square loop" 0 "$tool" kinematics --loop "0,0;256,0;256,256;0,256" --profile subway "$tmp/m.csv"
# A 1024-voxel leg eased over 40 voxels at 40 voxels/s: ceil(1064 * 256 * 240 / 10240) = 6624 ticks, plus 2400 of dwell.
grep -qxF "subway cycle=9024 fleet=2 length=262144 stops=1 rows=9024" "$tmp/out"; check "kinematics: metro summary line" $?
[ "$(head -n 1 "$tmp/m.csv")" = "tick,arc,dock,direction,x,y,z,yaw" ]; check "kinematics: CSV header" $?
[ "$(wc -l <"$tmp/m.csv")" -eq 9025 ]; check "kinematics: one row per tick of the cycle" $?
[ "$(sed -n 2p "$tmp/m.csv")" = "0,0,1,1,0,0,0,0" ]; check "kinematics: dwelling at the first stop" $?
[ "$(awk -F, 'NR > 1 && $3 == 1' "$tmp/m.csv" | wc -l)" -eq 2400 ]; check "kinematics: a 10 s dwell" $?
[ "$(tail -n 1 "$tmp/m.csv" | cut -d, -f1)" = "9023" ]; check "kinematics: the last tick of the cycle" $?
# The arc only ever drops once, where it wraps from the loop's end to its start.
awk -F, 'NR > 2 && $2 < prev { drops++; if ($2 != 0) bad = 1 } NR > 1 { prev = $2 } END { exit bad || drops != 1 }' "$tmp/m.csv"
check "kinematics: the loop's arc never runs back" $?
expect_exit "kinematics of a bus loop" 0 "$tool" kinematics --loop "0,0;256,0;256,256;0,256" "$tmp/b.csv"
grep -qE '^bus cycle=[0-9]+ fleet=2 ' "$tmp/out"; check "kinematics: the bus is the default profile" $?
! cmp -s "$tmp/m.csv" "$tmp/b.csv"; check "kinematics: bus and metro differ" $?
printf '# a straight route\n0,0,0\n\n1000,0,0\n' >"$tmp/route.txt"
expect_exit "kinematics of a rail route" 0 "$tool" kinematics --route "$tmp/route.txt" "$tmp/r.csv"
[ "$(sed -n 2p "$tmp/r.csv")" = "0,0,1,1,0,0,1792,0" ]; check "kinematics: the train docks on its own track" $?
[ "$(awk -F, 'NR > 1 && $3 == 2 && $4 == -1' "$tmp/r.csv" | wc -l)" -eq 3600 ]; check "kinematics: 15 s at the far terminus" $?
[ "$(awk -F, 'NR > 1 && $2 == 256000' "$tmp/r.csv" | wc -l)" -ge 3600 ]; check "kinematics: the route is 1000 voxels long" $?
expect_exit "kinematics without arguments" 2 "$tool" kinematics
grep -qxF 'usage: kestrelmoor-tool kinematics (--route FILE | --loop X,Z;X,Z;...) [--profile NAME] OUT.csv' "$tmp/err"
check "kinematics usage line" $?
expect_exit "kinematics with a route and a loop" 2 "$tool" kinematics --route "$tmp/route.txt" --loop "0,0;1,0;1,1" "$tmp/x.csv"
expect_exit "kinematics with a profile for a train" 2 "$tool" kinematics --route "$tmp/route.txt" --profile bus "$tmp/x.csv"
expect_exit "kinematics with an unknown profile" 2 "$tool" kinematics --loop "0,0;1,0;1,1" --profile tram "$tmp/x.csv"
expect_exit "kinematics with a malformed loop" 2 "$tool" kinematics --loop "0,0;1;1,1" "$tmp/x.csv"
expect_exit "kinematics with a loop beyond range" 2 "$tool" kinematics --loop "0,0;99999999999,0;1,1" "$tmp/x.csv"
expect_exit "kinematics with a coincident loop" 1 "$tool" kinematics --loop "5,5;5,5;5,5" "$tmp/x.csv"
grep -qF "Loop waypoints are all coincident." "$tmp/err"; check "kinematics: the loop's error is shown" $?
expect_exit "kinematics with a missing route file" 1 "$tool" kinematics --route "$tmp/none.txt" "$tmp/x.csv"
printf '0,0,0\n1000,zero,0\n' >"$tmp/bad-route.txt"
expect_exit "kinematics with a malformed route file" 1 "$tool" kinematics --route "$tmp/bad-route.txt" "$tmp/x.csv"
grep -qF "bad-route.txt:2:" "$tmp/err"; check "kinematics: the bad line is named" $?
expect_exit "kinematics into a missing folder" 1 "$tool" kinematics --loop "0,0;256,0;256,256" "$tmp/missing/x.csv"
# zone-map: the digest does not depend on the thread count, does depend on the seed, and is the
# XXH64 of what the PNG shows: per 8x8 tile the kind from the colour of its corner pixel and the
# road mask from the road colour at the middle of each edge (north, east, south, west), hashed by
# xxhsum. The spawn cell (0, 0) is a city kind with roads on its north and west edges.
zone_palette="40,90,170 60,120,50 110,200,90 215,200,110 240,190,150 200,70,60 80,140,230 150,110,160 250,230,80 250,130,20 120,100,80"
zone_map() { "$tool" zone-map --seed "$1" --x -20 --z -12 --size 40 "${@:2}"; }
zone_bytes() { # png side: two bytes per tile (kind, road mask) as \0NNN escapes; fails on an unknown colour
  convert "$1" -depth 8 rgb:- | od -An -v -tu1 | awk -v pal="$zone_palette" -v side="$2" '
    BEGIN { n = split(pal, p, " "); for (i = 1; i <= n; i++) kind[p[i]] = i - 1 }
    { for (i = 1; i <= NF; i++) { v[c++] = $i; if (c == 3) { px[k++] = v[0] "," v[1] "," v[2]; c = 0 } } }
    END {
      tiles = side / 8
      for (ty = 0; ty < tiles; ty++) for (tx = 0; tx < tiles; tx++) {
        corner = px[(ty * 8) * side + tx * 8]
        if (!(corner in kind)) bad = 1
        mask = 0
        if (px[(ty * 8) * side + tx * 8 + 3] == "30,30,30") mask += 1
        if (px[(ty * 8 + 3) * side + tx * 8 + 7] == "30,30,30") mask += 2
        if (px[(ty * 8 + 7) * side + tx * 8 + 3] == "30,30,30") mask += 4
        if (px[(ty * 8 + 3) * side + tx * 8] == "30,30,30") mask += 8
        printf "\\0%o\\0%o", kind[corner], mask
      }
      exit bad
    }'
}
zone_map 12648430 "$tmp/zm-1.png" >"$tmp/zm-1"; check "zone-map: exit 0" $?
zone_map 12648430 --threads 8 "$tmp/zm-8.png" >"$tmp/zm-8"
zone_map 12648431 --threads 8 "$tmp/zm-other.png" >"$tmp/zm-other"
same_for_threads zone-map "$tmp/zm-1" "$tmp/zm-8" "$tmp/zm-other" 8
z1=$(digest_of "$tmp/zm-1")
[ "$(identify -format '%w %h' "$tmp/zm-1.png")" = "320 320" ]; check "zone-map: PNG is 320x320 (8 pixels per cell)" $?
zbytes=$(zone_bytes "$tmp/zm-1.png" 320); check "zone-map: every tile has a kind colour" $?
printf '%b' "$zbytes" >"$tmp/zm-cells.bin"
[ "$(wc -c <"$tmp/zm-cells.bin")" -eq 3200 ] && [ "$(xxhsum -H1 "$tmp/zm-cells.bin" 2>/dev/null | cut -d' ' -f1)" = "$z1" ]
check "zone-map: digest is xxhsum of the PNG's kinds and roads" $?
spawn=$(od -An -tu1 -j$(( (12 * 40 + 20) * 2 )) -N2 "$tmp/zm-cells.bin" | xargs)
case "$spawn" in "5 "*|"6 "*|"8 "*) spawn_kind=0 ;; *) spawn_kind=1 ;; esac
[ "$spawn_kind" -eq 0 ] && [ $(( ${spawn#* } & 9 )) -eq 9 ]; check "zone-map: spawn cell is a city kind with north and west roads ($spawn)" $?
expect_exit "zone-map at the 64-bit edge" 0 "$tool" zone-map --seed -1 --x 9223372036854775800 \
  --z -9223372036854775808 --size 16 --threads 2 "$tmp/zm-edge.png"
expect_exit "zone-map without arguments" 2 "$tool" zone-map
grep -qxF 'usage: kestrelmoor-tool zone-map --seed S --x X --z Z --size N [--threads T] OUT' "$tmp/err"
check "zone-map usage line" $?
expect_exit "zone-map with size 0" 2 "$tool" zone-map --seed 1 --x 0 --z 0 --size 0 "$tmp/a.png"
expect_exit "zone-map with size 513" 2 "$tool" zone-map --seed 1 --x 0 --z 0 --size 513 "$tmp/a.png"
expect_exit "zone-map with an unknown option" 2 "$tool" zone-map --seed 1 --tier terrain --x 0 --z 0 --size 8 "$tmp/a.png"
expect_exit "zone-map with a malformed z" 2 "$tool" zone-map --seed 1 --x 0 --z 0x10 --size 8 "$tmp/a.png"
expect_exit "zone-map into a missing folder" 1 "$tool" zone-map --seed 1 --x 0 --z 0 --size 8 "$tmp/missing/a.png"

# bus-map: Karton (block 1, 0 of seed 77) runs two loops, the outer one with a spur out to its
# station; the digest is the same for 1 and 8 threads and another for another seed's city; the PNG
# shows the ground, both loops' colours and the stops.
bus_map() { "$tool" bus-map --seed "$1" --city "$2" "${@:3}"; }
bus_map 77 1,0 "$tmp/bm-1.png" >"$tmp/bm-1"; check "bus-map: exit 0" $?
bus_map 77 1,0 --threads 8 "$tmp/bm-8.png" >"$tmp/bm-8"
bus_map 78 0,0 "$tmp/bm-other.png" >"$tmp/bm-other"
same_for_threads bus-map "$tmp/bm-1" "$tmp/bm-8" "$tmp/bm-other" 8
for want in "city 11433 4915 Karton" "line 67108864 waypoints 16 stops 8 Karton Bus Loop 1" \
            "line 67108865 waypoints 41 stops 17 Karton Bus Loop 2"; do
  grep -qxF "$want" "$tmp/bm-1"; check "bus-map: $want" $?
done
[ "$(grep -c '^line ' "$tmp/bm-1")" -eq 2 ]; check "bus-map: one line per kept loop" $?
[ "$(identify -format '%w %h' "$tmp/bm-1.png")" = "913 913" ]; check "bus-map: the square of the city's rings and spur" $?
bm_colours=$(convert "$tmp/bm-1.png" -format %c histogram:info:- | grep -oE '\( *[0-9]+, *[0-9]+, *[0-9]+\)' | tr -d ' ()')
for c in 230,30,30 250,160,0 255,255,255 0,0,0; do
  grep -qxF "$c" <<<"$bm_colours"; check "bus-map: the map shows colour $c" $?
done
[ "$(wc -l <<<"$bm_colours")" -gt 6 ]; check "bus-map: shades of ground beside the drawn colours" $?
expect_exit "bus-map of a block without a city" 1 "$tool" bus-map --seed 77 --city -1,0 "$tmp/a.png"
grep -qF "bus-map: city block -1,0 has no city" "$tmp/err"; check "bus-map: the missing city is named" $?
expect_exit "bus-map without arguments" 2 "$tool" bus-map
grep -qxF 'usage: kestrelmoor-tool bus-map --seed S --city X,Z [--threads T] OUT' "$tmp/err"
check "bus-map usage line" $?
expect_exit "bus-map with a malformed city" 2 "$tool" bus-map --seed 1 --city 1,x "$tmp/a.png"
expect_exit "bus-map with 0 threads" 2 "$tool" bus-map --seed 1 --city 0,0 --threads 0 "$tmp/a.png"
expect_exit "bus-map without OUT" 2 "$tool" bus-map --seed 1 --city 0,0
expect_exit "bus-map into a missing folder" 1 "$tool" bus-map --seed 77 --city 1,0 "$tmp/missing/a.png"
# styles: one line per zone cell in row order, then a digest that is xxhsum of those lines, the same
# for 1 and 8 threads and another for another seed. Houses always take style 4, works 5, arcologies 2
# and landmarks 1; outside commercial cells a civic hall takes only style 1 or 3; the cells of one
# 4 x 4 block (x -8..-5, -4..-1) share one personality.
styles() { "$tool" styles --seed "$1" --x -8 --z -3 --size 12 "${@:2}"; }
styles 12648430 >"$tmp/st-1"; check "styles: exit 0" $?
styles 12648430 --threads 8 >"$tmp/st-8"
styles 12648431 --threads 8 >"$tmp/st-other"
st1=$(digest_of "$tmp/st-1")
[ -n "$st1" ] && [ "$st1" = "$(digest_of "$tmp/st-8")" ]; check "styles: same digest with 1 and 8 threads" $?
cmp -s "$tmp/st-1" "$tmp/st-8"; check "styles: same lines with 1 and 8 threads" $?
[ -n "$(digest_of "$tmp/st-other")" ] && [ "$st1" != "$(digest_of "$tmp/st-other")" ]
check "styles: another seed gives another digest" $?
head -n -1 "$tmp/st-1" >"$tmp/st-lines"
[ "$(xxhsum -H1 <"$tmp/st-lines" | cut -d' ' -f1)" = "$st1" ]; check "styles: digest is xxhsum of the lines" $?
[ "$(wc -l <"$tmp/st-lines")" -eq 144 ]; check "styles: 144 lines for 12 x 12 cells" $?
styles_re='^cell -?[0-9]+ -?[0-9]+ [A-Za-z]+ density [0-9]+ seed [0-9]+ Personality \{ BoundaryKind = [0-2], BoundaryMaterial = (123|65|189), BungalowPermille = [0-9]+, TerracePermille = [0-9]+, PubPermille = 90, ShopPermille = 130, HousePoolIndex = [0-2] \} styles SmallHouse=4 ApartmentTower=[0-3] Shop=[0-3] Mall=[0-3] Warehouse=5 CivicHall=[0-3] Station=5 Pavilion=4 School=[0-3] Library=[0-3] Arcology=2 Landmark=1 Bungalow=4 TerraceRow=4 CornerPub=4 CornerShop=4$'
[ "$(grep -cE "$styles_re" "$tmp/st-lines")" -eq 144 ]; check "styles: every line has the documented form" $?
awk '{ print $2, $3 }' "$tmp/st-lines" | head -13 | tr '\n' ';' | grep -qx -- '-8 -3;-7 -3;-6 -3;-5 -3;-4 -3;-3 -3;-2 -3;-1 -3;0 -3;1 -3;2 -3;3 -3;-8 -2;'
check "styles: cells in row order from (X, Z)" $?
! grep -v ' Commercial ' "$tmp/st-lines" | grep -qE 'CivicHall=[02] '; check "styles: civic halls outside commercial cells take style 1 or 3" $?
[ "$(awk 'NR >= 13 && NR <= 24 && $2 >= -8 && $2 <= -5 { sub(/.*Personality/, ""); sub(/ styles.*/, ""); print }' "$tmp/st-lines" | sort -u | wc -l)" -eq 1 ]
check "styles: one personality for the cells of a 4 x 4 block" $?
expect_exit "styles at the 64-bit edge" 0 "$tool" styles --seed -1 --x 9223372036854775805 \
  --z -9223372036854775808 --size 6 --threads 2
expect_exit "styles without arguments" 2 "$tool" styles
grep -qxF 'usage: kestrelmoor-tool styles --seed S --x X --z Z --size N [--threads T]' "$tmp/err"
check "styles usage line" $?
expect_exit "styles with an OUT argument" 2 "$tool" styles --seed 1 --x 0 --z 0 --size 4 "$tmp/a.txt"
expect_exit "styles with size 257" 2 "$tool" styles --seed 1 --x 0 --z 0 --size 257
expect_exit "styles with 65 threads" 2 "$tool" styles --seed 1 --x 0 --z 0 --size 4 --threads 65

# lifts: one record line per lift near the point in ascending unsigned id order, then a digest
# that is xxhsum of those lines; radius 384 unless given, radius 0 lists one zone cell's lifts.
"$tool" lifts --seed 1 --x 0 --z 0 >"$tmp/lf"; check "lifts: exit 0" $?
head -n -1 "$tmp/lf" >"$tmp/lf-lines"
[ "$(xxhsum -H1 <"$tmp/lf-lines" | cut -d' ' -f1)" = "$(digest_of "$tmp/lf")" ]; check "lifts: digest is xxhsum of the lines" $?
[ "$(grep -cE '^LiftLayout \{ LiftId = [0-9]+, Seed = -?[0-9]+, MinX = .*, DoorWidth = 5, DoorHeight = 10, OutX = -?[01], OutZ = -?[01] \}$' "$tmp/lf-lines")" -gt 2 ]
check "lifts: several lifts in record form" $?
sed 's/^LiftLayout { LiftId = \([0-9]*\),.*/\1/' "$tmp/lf-lines" | sort -c -n 2>/dev/null; check "lifts: ascending unsigned ids" $?
"$tool" lifts --seed 1 --x 0 --z 0 --radius 384 | cmp -s - "$tmp/lf"; check "lifts: radius 384 by default" $?
"$tool" lifts --seed 1 --x 0 --z 0 --radius 0 >"$tmp/lf-0"
[ "$(grep -c '^LiftLayout' "$tmp/lf-0")" -lt "$(grep -c '^LiftLayout' "$tmp/lf")" ] &&
  [ -z "$(grep '^LiftLayout' "$tmp/lf-0" | grep -vxFf "$tmp/lf-lines")" ]
check "lifts: radius 0 lists a subset" $?
expect_exit "lifts without --z" 2 "$tool" lifts --seed 1 --x 0
grep -qxF 'usage: kestrelmoor-tool lifts --seed S --x X --z Z [--radius R]' "$tmp/err"; check "lifts usage line" $?
expect_exit "lifts with a negative radius" 2 "$tool" lifts --seed 1 --x 0 --z 0 --radius -1

# parked-cars: "car SEED X Y Z YAW" per car within 144 voxels of the point on X and Z, then a digest
# that is xxhsum of those lines; the same lines every run.
"$tool" parked-cars --seed 77 --x -1792 --z -2688 >"$tmp/pc"; check "parked-cars: exit 0" $?
head -n -1 "$tmp/pc" >"$tmp/pc-lines"
[ "$(xxhsum -H1 <"$tmp/pc-lines" | cut -d' ' -f1)" = "$(digest_of "$tmp/pc")" ]; check "parked-cars: digest is xxhsum of the lines" $?
[ "$(grep -c . "$tmp/pc-lines")" -ge 3 ] &&
  [ "$(grep -cE '^car [0-9A-F]{16} -?[0-9]+\.[0-9] -?[0-9]+\.[0-9] -?[0-9]+\.[0-9] (0\.000|1\.571|3\.142|4\.712)$' "$tmp/pc-lines")" -eq "$(grep -c . "$tmp/pc-lines")" ]
check "parked-cars: lines of the documented form" $?
awk '{ dx = $3 + 1792; dz = $5 + 2688; if (dx < -144 || dx > 144 || dz < -144 || dz > 144) bad = 1 } END { exit bad }' "$tmp/pc-lines"
check "parked-cars: every car within 144 voxels on X and Z" $?
"$tool" parked-cars --seed 77 --x -1792 --z -2688 | cmp -s - "$tmp/pc"; check "parked-cars: the same cars every run" $?
"$tool" parked-cars --seed 77 --x -1900 --z -8000 >"$tmp/pc-suburb"
[ -n "$(digest_of "$tmp/pc-suburb")" ] && [ "$(digest_of "$tmp/pc-suburb")" != "$(digest_of "$tmp/pc")" ]
check "parked-cars: another point gives other cars" $?
expect_exit "parked-cars without --z" 2 "$tool" parked-cars --seed 77 --x 0
grep -qxF 'usage: kestrelmoor-tool parked-cars --seed S --x X --z Z' "$tmp/err"; check "parked-cars usage line" $?
expect_exit "parked-cars with a non-numeric x" 2 "$tool" parked-cars --seed 77 --x east --z 0

# menu-backdrop: the title menu's invented vehicles around a point, then the plan line with the
# nearest station and its axis, then a digest that is xxhsum of those lines; the same every run.
"$tool" menu-backdrop --seed 1337 --x 8 --z 8 >"$tmp/mb"; check "menu-backdrop: exit 0" $?
head -n -1 "$tmp/mb" >"$tmp/mb-lines"
[ "$(xxhsum -H1 <"$tmp/mb-lines" | cut -d' ' -f1)" = "$(digest_of "$tmp/mb")" ]; check "menu-backdrop: digest is xxhsum of the lines" $?
grep -qE '^unit MenuTransitUnit \{ Entry = TransitScheduleEntry \{ VehicleId = -?[0-9]+, Kind = 3, .*HoldStartedTicks = -1 \}, Cars = 1, CrossCountry = False \}$' "$tmp/mb-lines"
check "menu-backdrop: bus units in their record form" $?
[ "$(grep -c '^unit .*Kind = 3,' "$tmp/mb-lines")" -le 8 ]; check "menu-backdrop: at most 8 buses" $?
grep -qE '^unit MenuTransitUnit \{ Entry = TransitScheduleEntry \{ VehicleId = -?[0-9]+, Kind = 2, .*\}, Cars = 2, CrossCountry = False \}$' "$tmp/mb-lines"
check "menu-backdrop: trains on the rail routes near the point" $?
[ "$(grep '^unit ' "$tmp/mb-lines" | grep -m1 -n 'Kind = 3,' | cut -d: -f1)" -gt "$(grep '^unit ' "$tmp/mb-lines" | grep -c 'Kind = 2,')" ]
check "menu-backdrop: trains before buses" $?
tail -n 1 "$tmp/mb-lines" | grep -qxE 'plan found 1 platform -?[0-9]+,-?[0-9]+,-?[0-9]+ axis -?[0-9.e-]+,-?[0-9.e-]+'
check "menu-backdrop: the station seed 1337 has near its spawn" $?
"$tool" menu-backdrop --seed 1337 --x 8 --z 8 | cmp -s - "$tmp/mb"; check "menu-backdrop: the same plan every run" $?
"$tool" menu-backdrop --seed 1338 --x 8 --z 8 >"$tmp/mb-other"
[ -n "$(digest_of "$tmp/mb-other")" ] && [ "$(digest_of "$tmp/mb-other")" != "$(digest_of "$tmp/mb")" ]
check "menu-backdrop: another seed gives another plan" $?
expect_exit "menu-backdrop without --x" 2 "$tool" menu-backdrop --seed 1337 --z 8
grep -qxF 'usage: kestrelmoor-tool menu-backdrop --seed S --x X --z Z' "$tmp/err"; check "menu-backdrop usage line" $?

# building: per zone cell in row order its line and its placements' lines, then a digest that is
# xxhsum of all lines, the same for 1 and 8 threads and another for another seed; tile 0 of the
# origin cell is never a building; one cell unless --size is given.
building() { "$tool" building --seed "$1" --x -6 --z -6 --size 12 "${@:2}"; }
building 77 >"$tmp/bd-1"; check "building: exit 0" $?
building 77 --threads 8 >"$tmp/bd-8"
building 78 --threads 8 >"$tmp/bd-other"
bd1=$(digest_of "$tmp/bd-1")
[ -n "$bd1" ] && cmp -s "$tmp/bd-1" "$tmp/bd-8"; check "building: same lines with 1 and 8 threads" $?
[ -n "$(digest_of "$tmp/bd-other")" ] && [ "$bd1" != "$(digest_of "$tmp/bd-other")" ]
check "building: another seed gives another digest" $?
head -n -1 "$tmp/bd-1" >"$tmp/bd-lines"
[ "$(xxhsum -H1 <"$tmp/bd-lines" | cut -d' ' -f1)" = "$bd1" ]; check "building: digest is xxhsum of the lines" $?
cell_re='^cell -?[0-9]+ -?[0-9]+ [A-Za-z]+ density [0-9]+ accent (plaster_white|plaster_pink|plaster_blue|plaster_mint|brick_red|brick_yellow) plan (parcel|organic) tiles [RYB]{4}/[RYB]{4}/[RYB]{4}/[RYB]{4}$'
[ "$(grep -cE "$cell_re" "$tmp/bd-lines")" -eq 144 ]; check "building: 144 cell lines of the documented form" $?
[ "$(grep -c '^placement [0-9]* BuildingPlacement { Seed = ' "$tmp/bd-lines")" -gt 300 ]; check "building: placements in record form" $?
[ "$(grep -c . "$tmp/bd-lines")" -eq "$(grep -cE '^(cell|placement|mega|lot|garage) ' "$tmp/bd-lines")" ]; check "building: only cell, placement, mega, lot and garage lines" $?
! grep -E ' plan organic ' "$tmp/bd-lines" | grep -qv 'tiles YYYY/YYYY/YYYY/YYYY$'; check "building: organic cells are all yard" $?
# The spawn window's crown and the dense city's mega sites: "mega ARCHETYPE X Z W D" after the cell's placements.
grep -qE '^mega (Arcology|Landmark) [0-3] [0-3] [1-4] [1-4]$' "$tmp/bd-lines"; check "building: the spawn window has its crown" $?
! grep -E '^mega ' "$tmp/bd-lines" | grep -qvE '^mega [A-Za-z]+ [0-3] [0-3] [1-4] [1-4]$'; check "building: mega lines of the documented form" $?
# The spawn window's lots all lay in organic cells, which have none: the commercial cell (18, -32) has one.
"$tool" building --seed 77 --x 18 --z -32 >"$tmp/bd-lot"
grep -qxF 'lot 2 0 South mall 0' "$tmp/bd-lot"; check "building: parking lots" $?
! grep -hE '^lot ' "$tmp/bd-lines" "$tmp/bd-lot" | grep -qvE '^lot [0-3] [0-3] (North|East|South|West) mall [01]$'; check "building: lot lines of the documented form" $?
! awk '/^cell /{organic = / plan organic /} organic && /^lot /' "$tmp/bd-lines" | grep -q .; check "building: no lot in an organic cell" $?
# Suburbs north-west of the spawn city: garages with their thirteen fields.
"$tool" building --seed 77 --x -8 --z -32 --size 4 >"$tmp/bd-suburb"
grep -qE '^garage -?[0-9]+ -?[0-9]+ -?[0-9]+ (14 26|26 14) (North|East|South|West)( -?[0-9]+){7}$' "$tmp/bd-suburb"; check "building: driveway garages" $?
grep -A1 '^cell 0 0 ' "$tmp/bd-lines" | head -1 | grep -qE 'tiles [RY]'; check "building: origin tile is no building" $?
"$tool" building --seed 77 --x 0 --z 0 >"$tmp/bd-one"; check "building of one cell: exit 0" $?
[ "$(grep -c '^cell ' "$tmp/bd-one")" -eq 1 ] && [ "$(sed -n '/^cell 0 0 /,/^cell /p' "$tmp/bd-1" | grep -c '^placement')" -eq "$(grep -c '^placement' "$tmp/bd-one")" ]
check "building: one cell by default, the same as in the square" $?
expect_exit "building without arguments" 2 "$tool" building
grep -qxF 'usage: kestrelmoor-tool building --seed S --x ZX --z ZZ [--size N] [--threads T]' "$tmp/err"
check "building usage line" $?
expect_exit "building with size 0" 2 "$tool" building --seed 1 --x 0 --z 0 --size 0
expect_exit "building with size 65" 2 "$tool" building --seed 1 --x 0 --z 0 --size 65
expect_exit "building with 0 threads" 2 "$tool" building --seed 1 --x 0 --z 0 --threads 0
expect_exit "building with an OUT argument" 2 "$tool" building --seed 1 --x 0 --z 0 "$tmp/a.txt"

# rail-lines: the line plan of 8 x 8 blocks around the spawn city, then its towns, then a digest
# that is xxhsum of those lines, the same for 1 and 8 threads and another for another seed.
rail_lines() { "$tool" rail-lines --seed "$1" --x -4 --z -4 --size 8 "${@:2}"; }
rail_lines 77 >"$tmp/rl-1"; check "rail-lines: exit 0" $?
rail_lines 77 --threads 8 >"$tmp/rl-8"
rail_lines 78 --threads 8 >"$tmp/rl-other"
rl1=$(digest_of "$tmp/rl-1")
[ -n "$rl1" ] && [ "$rl1" = "$(digest_of "$tmp/rl-8")" ]; check "rail-lines: same digest with 1 and 8 threads" $?
cmp -s "$tmp/rl-1" "$tmp/rl-8"; check "rail-lines: same lines with 1 and 8 threads" $?
[ -n "$(digest_of "$tmp/rl-other")" ] && [ "$rl1" != "$(digest_of "$tmp/rl-other")" ]
check "rail-lines: another seed gives another digest" $?
head -n -1 "$tmp/rl-1" >"$tmp/rl-lines"
[ "$(xxhsum -H1 <"$tmp/rl-lines" | cut -d' ' -f1)" = "$rl1" ]; check "rail-lines: digest is xxhsum of the lines" $?
for want in "city 0 0 Margate" "line 2 Trunk slot 0 index 0 circular False cities 0,0;1,0;1,1" \
            "line 5 CrossCountry slot 2 index 0 circular False cities 0,0;23,6" \
            "line 536674263 TownBranch slot 4 index 0 circular False cities 0,0;-4,-6"; do
  grep -qxF "$want" "$tmp/rl-1"; check "rail-lines: $want" $?
done
[ "$(grep -c '^city ' "$tmp/rl-1")" -eq 4 ]; check "rail-lines: the four cities of the square" $?
rl_re='^(city -?[0-9]+ -?[0-9]+ [A-Z][a-z]+|line [0-9]+ (Trunk|Branch|Orbital|CrossCountry|TownBranch) slot [0-7] index [0-5] circular (True|False) cities -?[0-9]+,-?[0-9]+(;-?[0-9]+,-?[0-9]+)+|town -?[0-9]+ -?[0-9]+ parent (None|Hub|Town) -?[0-9]+ -?[0-9]+ connected (True|False) ladder [0-6] children (-?[0-9]+,-?[0-9]+(;-?[0-9]+,-?[0-9]+)*)? branch ([0-9]+|none))$'
[ "$(grep -cvE "$rl_re" "$tmp/rl-lines")" -eq 0 ]; check "rail-lines: every line has the documented form" $?
[ "$(grep -m1 -n '^town ' "$tmp/rl-lines" | cut -d: -f1)" -gt "$(grep -n '^line ' "$tmp/rl-lines" | tail -1 | cut -d: -f1)" ]
check "rail-lines: towns after the cities" $?
expect_exit "rail-lines without arguments" 2 "$tool" rail-lines
grep -qxF 'usage: kestrelmoor-tool rail-lines --seed S --x BX --z BZ --size N [--threads T]' "$tmp/err"
check "rail-lines usage line" $?
expect_exit "rail-lines with size 65" 2 "$tool" rail-lines --seed 1 --x 0 --z 0 --size 65
expect_exit "rail-lines with an OUT argument" 2 "$tool" rail-lines --seed 1 --x 0 --z 0 --size 4 "$tmp/a.txt"
expect_exit "rail-lines beyond the block range" 2 "$tool" rail-lines --seed 1 --x 9223372036854775800 --z 0 --size 4

# rail-map: 6 x 6 blocks around the spawn city at 64 voxels a pixel; the lines and the picture do
# not depend on the thread count, the digest is xxhsum of the lines, and the trunk from Margate
# to Karton, their stations and Margate's metro loop (the last line) are listed.
rail_map() { "$tool" rail-map --seed "$1" --x -24576 --z -24576 --size 768 --step 64 "${@:2}"; }
rail_map 77 "$tmp/rm-1.png" >"$tmp/rm-1"; check "rail-map: exit 0" $?
rail_map 77 --threads 8 "$tmp/rm-8.png" >"$tmp/rm-8"
rail_map 78 --threads 8 "$tmp/rm-other.png" >"$tmp/rm-other"
rm1=$(digest_of "$tmp/rm-1")
[ -n "$rm1" ] && [ "$rm1" = "$(digest_of "$tmp/rm-8")" ]; check "rail-map: same digest with 1 and 8 threads" $?
cmp -s "$tmp/rm-1" "$tmp/rm-8"; check "rail-map: same lines with 1 and 8 threads" $?
cmp -s "$tmp/rm-1.png" "$tmp/rm-8.png"; check "rail-map: same picture with 1 and 8 threads" $?
[ -n "$(digest_of "$tmp/rm-other")" ] && [ "$rm1" != "$(digest_of "$tmp/rm-other")" ]
check "rail-map: another seed gives another digest" $?
head -n -1 "$tmp/rm-1" >"$tmp/rm-lines"
[ "$(xxhsum -H1 <"$tmp/rm-lines" | cut -d' ' -f1)" = "$rm1" ]; check "rail-map: digest is xxhsum of the lines" $?
for want in "geom 0,0,2 line 2 Trunk legs X:24:13244:-2116;Z:-2116:5096:13244 F 128,-2116,1 S 13244,4992,-1 arc 128" \
            "station 0 128 29 -2098 Margate Central" "station 65536 13226 50 4992 Karton Central" \
            "metro 0 tunnel -27 stations 192,-1664,8;896,-320,8;192,896,8;-640,-320,8 Margate Metro"; do
  grep -qxF "$want" "$tmp/rm-1"; check "rail-map: $want" $?
done
rm_re='^(geom -?[0-9]+,-?[0-9]+,[2-7] line [0-9]+ (Trunk|Branch|Orbital|CrossCountry|TownBranch) legs [XZ]:-?[0-9]+:-?[0-9]+:-?[0-9]+(;[XZ]:-?[0-9]+:-?[0-9]+:-?[0-9]+)? F -?[0-9]+,-?[0-9]+,-?1 S -?[0-9]+,-?[0-9]+,-?1 arc [0-9]+|stop [01] -?[0-9]+ -?[0-9]+ [IH-]|station [0-9]+ -?[0-9]+ -?[0-9]+ -?[0-9]+ [A-Z][a-z]+ (Station|Central|Circle)|route -?[0-9]+ (Trunk|Branch|Orbital|CrossCountry|TownBranch) -?[0-9]+ -?[0-9]+ circular (True|False) stops ([0-9]+(;[0-9]+)*)?|wp -?[0-9]+,-?[0-9]+,-?[0-9]+(;-?[0-9]+,-?[0-9]+,-?[0-9]+)+|metro [0-9]+ tunnel -?[0-9]+ stations (-?[0-9]+,-?[0-9]+,[0-9]+;){3}-?[0-9]+,-?[0-9]+,[0-9]+ [A-Z][a-z]+ Metro)$'
[ "$(grep -cvE "$rm_re" "$tmp/rm-lines")" -eq 0 ]; check "rail-map: every line has the documented form" $?
[ "$(grep '^geom ' "$tmp/rm-lines" | awk '{split($2, o, ","); print o[2], o[1], o[3]}' | sort -c -n -k1,1 -k2,2 -k3,3 2>&1)" = "" ]
check "rail-map: geometries in RouteOrder" $?
[ "$(awk '/^metro /{m = 1; next} m {bad++} END {print bad + 0}' "$tmp/rm-lines")" -eq 0 ]; check "rail-map: the metro lines come last" $?
[ "$(grep '^metro ' "$tmp/rm-lines" | awk '{print $2}' | sort -c -n 2>&1)" = "" ]; check "rail-map: metro lines by id" $?
# Stops follow their geometry's line: an interchange 96 before the crossing it serves, every other
# stop with CROSSALONG 0; Margate's trunk along Z stops 96 before the line crossing it at z 6656.
[ "$(awk '/^stop /{if (prev !~ /^(geom|stop) /) bad++; if (($5 == "I") != ($4 != 0)) bad++; if ($5 == "I" && $4 - $3 != 96 && $3 - $4 != 96) bad++} {prev = $0} END {print bad + 0}' "$tmp/rm-lines")" -eq 0 ]
check "rail-map: stops under their geometry, interchanges 96 before the crossing" $?
[ "$(grep -A1 -xF 'geom 0,0,4 line 4 Trunk legs X:24:1496:-2060;Z:-2060:12776:1496 F 128,-2060,1 S 1496,12672,-1 arc 128' "$tmp/rm-lines" | tail -n 1)" = "stop 1 6560 6656 I" ]
check "rail-map: the trunk's interchange stop" $?
# Routes follow the stations, by id, each with its waypoints on the next line; Margate's first
# trunk runs over Karton (a stop where its two edges join) to the city south of it.
[ "$(awk '/^station /{if (routes) bad++} /^route /{routes++; if (prev ~ /^(geom|stop) /) bad++} /^wp /{if (prev !~ /^route /) bad++} {prev = $0} END {print bad + 0, routes + 0}' "$tmp/rm-lines")" = "0 $(grep -c '^wp ' "$tmp/rm-lines")" ]
check "rail-map: route lines after the stations, each followed by its waypoints" $?
[ "$(grep '^route ' "$tmp/rm-lines" | awk '{print $2}' | sort -c -n 2>&1)" = "" ]; check "rail-map: routes by id" $?
[ "$(grep -c '^route ' "$tmp/rm-lines")" -gt 20 ]; check "rail-map: the square's routes are listed" $?
grep -qxF "route 2 Trunk 0 65544 circular False stops 321" "$tmp/rm-lines"; check "rail-map: the trunk over Karton" $?
grep -A1 -xF "route 2 Trunk 0 65544 circular False stops 321" "$tmp/rm-lines" | tail -n 1 | grep -q '^wp 128,29,-2116;192,29,-2116;'
check "rail-map: the trunk starts at Margate's platform level" $?
[ "$(identify -format '%w %h' "$tmp/rm-1.png")" = "768 768" ]; check "rail-map: one pixel per 64 voxels" $?
rm_colours=$(convert "$tmp/rm-1.png" -format %c histogram:info:- | sed -n 's/^ *[0-9]*: (\([0-9,]*\)).*/\1/p')
for c in 255,255,255 20,20,20 230,40,40 40,90,200 255,128,64; do
  grep -qxF "$c" <<<"$rm_colours"; check "rail-map: the map shows colour $c" $?
done
expect_exit "rail-map without arguments" 2 "$tool" rail-map
grep -qxF 'usage: kestrelmoor-tool rail-map --seed S --x X --z Z --size N --step K [--threads T] OUT' "$tmp/err"
check "rail-map usage line" $?
expect_exit "rail-map with size 4097" 2 "$tool" rail-map --seed 1 --x 0 --z 0 --size 4097 --step 1 "$tmp/a.png"
expect_exit "rail-map with step 0" 2 "$tool" rail-map --seed 1 --x 0 --z 0 --size 4 --step 0 "$tmp/a.png"
expect_exit "rail-map without OUT" 2 "$tool" rail-map --seed 1 --x 0 --z 0 --size 4 --step 1

# rail-profile: Margate's trunk east to Karton. The CSV has one row per sample, its digest is
# xxhsum of the file and does not depend on the thread count; the end levels are the ones the
# stations stand on in rail-map; the trace answers to the route's order only.
"$tool" rail-profile --seed 77 --order 0,0,2 "$tmp/rp-1.csv" >"$tmp/rp-1"; check "rail-profile: exit 0" $?
"$tool" rail-profile --seed 77 --order 0,0,2 --threads 8 "$tmp/rp-8.csv" >"$tmp/rp-8"
rp1=$(digest_of "$tmp/rp-1")
[ -n "$rp1" ] && [ "$rp1" = "$(digest_of "$tmp/rp-8")" ]; check "rail-profile: same digest with 1 and 8 threads" $?
[ "$(xxhsum -H1 <"$tmp/rp-1.csv" | cut -d' ' -f1)" = "$rp1" ]; check "rail-profile: digest is xxhsum of the CSV" $?
[ "$(head -n 1 "$tmp/rp-1.csv")" = "arc,leg,along,x,z,deck,ground,water,tunnel,top,bridge" ]; check "rail-profile: CSV header" $?
# Legs X:24:13244 and Z:-2116:5096 give 208 + 115 samples.
[ "$(tail -n +2 "$tmp/rp-1.csv" | wc -l)" -eq 323 ]; check "rail-profile: a row per sample" $?
[ "$(awk -F, 'NR > 1 && ($1 != 64 * (NR - 2) || ($9 == 1) != ($7 - $6 > 18) || $8 !~ /^-?[0-9]*$/) {bad++} END {print bad + 0}' "$tmp/rp-1.csv")" -eq 0 ]
check "rail-profile: arc, water and tunnel columns as documented" $?
[ "$(awk -F, 'NR > 1 && ($10 < $6 || ($11 != 0 && $11 != 1)) {bad++} END {print bad + 0}' "$tmp/rp-1.csv")" -eq 0 ]
check "rail-profile: the top never lies under the deck, bridge is 0 or 1" $?
[ "$(awk -F, 'NR > 2 && $2 == prevLeg && ($6 - prev > 4 || prev - $6 > 4) {bad++} {prev = $6; prevLeg = $2} END {print bad + 0}' "$tmp/rp-1.csv")" -eq 0 ]
check "rail-profile: the deck climbs at most 4 per sample" $?
read -r _ levelF levelS _ < <(grep '^levels ' "$tmp/rp-1")
grep -qxF "station 0 128 $levelF -2098 Margate Central" "$tmp/rm-1"; check "rail-profile: Margate's platform stands on LevelF" $?
grep -qxF "station 65536 13226 $levelS 4992 Karton Central" "$tmp/rm-1"; check "rail-profile: Karton's platform stands on LevelS" $?
"$tool" rail-profile --seed 77 --order 0,0,2 --base "$tmp/rp-b.csv" >"$tmp/rp-b"; check "rail-profile --base: exit 0" $?
grep -qE '^levels -?[0-9]+ -?[0-9]+ -?[0-9]+$' "$tmp/rp-b"; check "rail-profile --base: levels line" $?
KESTRELMOOR_PROFILE_DEBUG=0,0,2 "$tool" rail-profile --seed 77 --order 0,0,2 "$tmp/rp-t.csv" >"$tmp/rp-t"
grep -q '^\[profile-debug\] order=(0,0,2) outer=0 adjF=0 adjS=0 hubF=' "$tmp/rp-t"; check "rail-profile: the traced route prints its header" $?
[ "$(grep -c '^\[profile-debug\]   c=' "$tmp/rp-t")" -gt 0 ]; check "rail-profile: the traced route prints its samples" $?
cmp -s "$tmp/rp-t.csv" "$tmp/rp-1.csv"; check "rail-profile: tracing changes nothing" $?
KESTRELMOOR_PROFILE_DEBUG=0,0,3 "$tool" rail-profile --seed 77 --order 0,0,2 "$tmp/rp-n.csv" >"$tmp/rp-n"
! grep -q 'profile-debug' "$tmp/rp-n"; check "rail-profile: another route's key prints no trace" $?
expect_exit "rail-profile of an order naming no geometry" 1 "$tool" rail-profile --seed 77 --order 0,0,3 "$tmp/rp-x.csv"
expect_exit "rail-profile of a block without a city edge" 1 "$tool" rail-profile --seed 77 --order 999,999,2 "$tmp/rp-x.csv"
expect_exit "rail-profile without arguments" 2 "$tool" rail-profile
grep -qxF 'usage: kestrelmoor-tool rail-profile --seed S --order X,Z,DIR [--base] [--threads T] OUT.csv' "$tmp/err"
check "rail-profile usage line" $?
expect_exit "rail-profile with a short order" 2 "$tool" rail-profile --seed 1 --order 1,2 "$tmp/rp-x.csv"
expect_exit "rail-profile with --base twice" 2 "$tool" rail-profile --seed 1 --order 0,0,2 --base --base "$tmp/rp-x.csv"
expect_exit "rail-profile with 65 threads" 2 "$tool" rail-profile --seed 1 --order 0,0,2 --threads 65 "$tmp/rp-x.csv"
expect_exit "rail-map far out" 2 "$tool" rail-map --seed 1 --x 9223372036854775800 --z 0 --size 4 --step 1 "$tmp/a.png"
expect_exit "rail-map into a missing folder" 1 "$tool" rail-map --seed 77 --x 0 --z 0 --size 4 --step 1 "$tmp/missing/a.png"

# massing: the placement, its plan, then one line per storey whose grid shows the owning volume of
# each module; the same seed prints the same massing.
massing() { "$tool" massing --seed "$1" --placement "$2"; }
massing 7 "archetype=ApartmentTower,style=1,storeys=30,modules=6x6" >"$tmp/ms-a"; check "massing: exit 0" $?
massing 7 "archetype=ApartmentTower,style=1,storeys=30,modules=6x6" >"$tmp/ms-b"
cmp -s "$tmp/ms-a" "$tmp/ms-b"; check "massing: same seed, same massing" $?
[ "$(grep -c '^storey ' "$tmp/ms-a")" -eq 30 ]; check "massing: one line per storey" $?
[ "$(grep -cE '^storey [0-9]+ inset [0-4] [0-9#.]{6}(/[0-9#.]{6}){5}$' "$tmp/ms-a")" -eq 30 ]
check "massing: 6 rows of 6 modules per storey" $?
grep -qE '^core 2 2 mouth (North|East|South|West) lift [0-9]+$' "$tmp/ms-a"; check "massing: the main core of 6 x 6 is (2, 2)" $?
differ=0
for s in 8 9 10 11; do massing "$s" "archetype=ApartmentTower,style=1,storeys=30,modules=6x6" | cmp -s - "$tmp/ms-a" || differ=1; done
[ "$differ" -eq 1 ]; check "massing: other seeds give other massings" $?
# The 7 x 3 arcology: two towers, bridges on storeys 5 and 7 at row 1, column 4.
massing 3 "archetype=Arcology,storeys=10,tiles=3x1" >"$tmp/ms-arc"
grep -qxF 'core CoreLayout { ModX = 5, ModZ = 1, Storey0 = 0, StoreyCount = 10 }' "$tmp/ms-arc"; check "massing: arcology's second core" $?
grep -qxF 'storey 5 inset 0 .111.22/.111322/.111.22' "$tmp/ms-arc"; check "massing: arcology bridge on storey 5" $?
grep -qxF 'storey 7 inset 0 .111.22/.111422/.111.22' "$tmp/ms-arc"; check "massing: arcology bridge on storey 7" $?
grep -qxF 'storey 6 inset 0 .111.22/.111.22/.111.22' "$tmp/ms-arc"; check "massing: no bridge on storey 6" $?
expect_exit "massing of a mega mall three modules deep" 1 "$tool" massing --seed 1 --placement "archetype=Mall,storeys=3,tiles=3x1"
grep -q '^massing: ' "$tmp/err"; check "massing: the refusal is named" $?
expect_exit "massing without arguments" 2 "$tool" massing
grep -qxF 'usage: kestrelmoor-tool massing --seed S --placement archetype=NAME,storeys=N[,style=0-5][,tiles=WxD][,modules=WxD][,entrance=SIDE][,street=0|1][,ruined=0|1]' "$tmp/err"
check "massing usage line" $?
for bad in "storeys=4" "archetype=Tower,storeys=4" "archetype=Shop,storeys=256" "archetype=Shop,storeys=4,modules=17x2" \
           "archetype=Shop,storeys=4,tiles=5x1" "archetype=Shop,storeys=4,entrance=Up" "archetype=Shop,storeys=4,height=3" \
           "archetype=Shop,storeys=4,storeys=5" "archetype=Shop,storeys=4,style=6" "archetype=Shop,storeys=4,street=2"; do
  expect_exit "massing --placement $bad" 2 "$tool" massing --seed 1 --placement "$bad"
done

# rooms: per storey its programme, entry and core rooms, its type grid, rooms and doors, then a
# digest that is xxhsum of those lines; golden digests for a tower, a house, a mega mall and a school
rooms() { "$tool" rooms --seed "$1" --placement "$2"; }
rooms 44 "archetype=ApartmentTower,style=2,storeys=30,tiles=2x2,modules=5x5" >"$tmp/rm-tower"; check "rooms: exit 0" $?
[ "$(grep -c '^storey [0-9]* program [A-Za-z]* entry [0-9]* core -\?[0-9]*$' "$tmp/rm-tower")" -eq 30 ]
check "rooms: one storey line per storey" $?
[ "$(grep -c '^types [0-9A-V]\{5\}\(/[0-9A-V]\{5\}\)\{4\}$' "$tmp/rm-tower")" -eq 30 ]; check "rooms: 5 rows of 5 base-32 types" $?
grep -qE '^room 0 [A-Za-z]+ tag -?[0-9]+ cells [0-9]+(,[0-9]+)*$' "$tmp/rm-tower"; check "rooms: room lines" $?
grep -qE '^door DoorLayout \{ RoomA = [0-9]+, RoomB = [0-9]+, X = [0-9]+, Z = [0-9]+, AlongZ = (True|False), Width = [0-9]+ \}$' "$tmp/rm-tower"
check "rooms: door lines in the record form" $?
grep -qxF 'storey 0 program Standard entry 1 core 0' <(rooms 44 "archetype=SmallHouse,storeys=2"); check "rooms: the house is entered at its hall" $?
head -n -1 "$tmp/rm-tower" | xxhsum -H1 | cut -d' ' -f1 >"$tmp/rm-sum"
[ "$(cat "$tmp/rm-sum")" = "$(digest_of "$tmp/rm-tower")" ]; check "rooms: digest is xxhsum of the lines" $?
for golden in "archetype=ApartmentTower,style=2,storeys=30,tiles=2x2,modules=5x5:c13c32c8e6251b32" \
              "archetype=SmallHouse,storeys=2:d41bf0cdff1313d6" "archetype=Mall,storeys=3,tiles=4x3:492ec50bffd26f94" \
              "archetype=School,storeys=2,tiles=2x2:1363df901328e447"; do
  [ "$(rooms 44 "${golden%:*}" | tail -1)" = "digest ${golden##*:}" ]; check "rooms ${golden%:*}: golden digest" $?
done
rooms 45 "archetype=ApartmentTower,style=2,storeys=30,tiles=2x2,modules=5x5" | cmp -s - "$tmp/rm-tower"
[ $? -ne 0 ]; check "rooms: another seed gives other rooms" $?
expect_exit "rooms of a mega mall three modules deep" 1 "$tool" rooms --seed 1 --placement "archetype=Mall,storeys=3,tiles=3x1"
grep -q '^rooms: ' "$tmp/err"; check "rooms: the refusal is named" $?
expect_exit "rooms without --placement" 2 "$tool" rooms --seed 1
grep -qxF 'usage: kestrelmoor-tool rooms --seed S --placement archetype=NAME,storeys=N[,style=0-5][,tiles=WxD][,modules=WxD][,entrance=SIDE][,street=0|1][,ruined=0|1]' "$tmp/err"
check "rooms usage line" $?
expect_exit "rooms --placement with an unknown key" 2 "$tool" rooms --seed 1 --placement "archetype=Shop,storeys=4,height=3"

# synth: mono 16-bit WAV at 22,050 Hz of the stated length, the digest agreeing with xxhsum over the
# sample bytes, the same bytes for a seed and others for another seed, and a small golden list.
synth_digest() { grep -o '^digest [0-9a-f]\{16\}$' "$1" | cut -d' ' -f2; }
wav_digest() { tail -c +45 "$1" | xxhsum -H1 | cut -d' ' -f1; }
"$tool" synth footstep --seed 7 "$tmp/step7.wav" >"$tmp/s7"; check "synth footstep exits 0" $?
grep -qE '^footstep samples=1984 peak=[0-9]+$' "$tmp/s7"; check "synth footstep: 1984 samples" $?
[ "$(soxi -c "$tmp/step7.wav") $(soxi -r "$tmp/step7.wav") $(soxi -b "$tmp/step7.wav") $(soxi -s "$tmp/step7.wav")" = "1 22050 16 1984" ]
check "synth footstep: sox reads mono 16-bit 22050 Hz, 1984 samples" $?
[ "$(synth_digest "$tmp/s7")" = "$(wav_digest "$tmp/step7.wav")" ]; check "synth: digest agrees with xxhsum" $?
"$tool" synth footstep --seed 7 "$tmp/step7b.wav" >/dev/null
cmp -s "$tmp/step7.wav" "$tmp/step7b.wav"; check "synth footstep: same seed, same bytes" $?
"$tool" synth footstep --seed 8 "$tmp/step8.wav" >/dev/null
! cmp -s "$tmp/step7.wav" "$tmp/step8.wav"; check "synth footstep: another seed, other bytes" $?
"$tool" synth motor.bus --speed 60 --seed 0xB05 --seconds 3 "$tmp/bus.wav" >"$tmp/sbus"
grep -qE '^motor.bus samples=66150 peak=[0-9]+$' "$tmp/sbus"; check "synth motor.bus: 3 s" $?
rms=$(sox "$tmp/bus.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
awk -v r="$rms" 'BEGIN { exit !(r > 0.05 && r < 0.9) }'; check "synth motor.bus: sox hears a drone (RMS $rms)" $?
"$tool" synth motor.bus --speed 100 --seed 0xB05 --seconds 3 "$tmp/bus100.wav" >/dev/null
! cmp -s "$tmp/bus.wav" "$tmp/bus100.wav"; check "synth motor.bus: another speed, another drone" $?
for golden in "door.hiss.open --seed 1:74795dda8621e8c0" "brake.squeal --seed 2:3192fab24ee311ab" \
              "ui.click:403a955d0b43a740" "ambient.night:f641f7c0a05b5bcd" \
              "motor.car --seed 9 --speed 50 --seconds 1:344f98129f179ef6"; do
  args=${golden%%:*}
  # shellcheck disable=SC2086
  "$tool" synth $args "$tmp/golden.wav" >"$tmp/golden"; check "synth $args exits 0" $?
  [ "$(wav_digest "$tmp/golden.wav")" = "${golden##*:}" ]; check "synth $args: golden digest" $?
done
expect_exit "synth without arguments" 2 "$tool" synth
grep -qF 'usage: kestrelmoor-tool synth door.hiss.open|' "$tmp/err"; check "synth usage line" $?
expect_exit "synth of an unknown sound" 2 "$tool" synth motor.boat "$tmp/a.wav"
expect_exit "synth without OUT" 2 "$tool" synth footstep
expect_exit "synth with a speed for a footstep" 2 "$tool" synth footstep --speed 3 "$tmp/a.wav"
expect_exit "synth with a seed for a bed" 2 "$tool" synth ambient.city --seed 3 "$tmp/a.wav"
expect_exit "synth with a negative speed" 2 "$tool" synth motor.car --speed -1 "$tmp/a.wav"
expect_exit "synth with a speed that is no number" 2 "$tool" synth motor.car --speed fast "$tmp/a.wav"
expect_exit "synth with 0 seconds" 2 "$tool" synth motor.car --seconds 0 "$tmp/a.wav"
expect_exit "synth into a missing folder" 1 "$tool" synth ui.click "$tmp/missing/a.wav"
[ ! -e "$tmp/missing" ]; check "synth: nothing left behind after a failed write" $?

# wav-info: the engine's reading of a WAV, against the synth's output and files sox writes.
"$tool" wav-info "$tmp/step7.wav" >"$tmp/wi"; check "wav-info exits 0" $?
[ "$(head -n1 "$tmp/wi")" = "samples=1984 rate=22050" ]; check "wav-info: samples and rate of the synth's footstep" $?
[ "$(synth_digest "$tmp/wi")" = "$(wav_digest "$tmp/step7.wav")" ]; check "wav-info: digest agrees with xxhsum" $?
sox -n -r 8000 -c 2 -b 16 "$tmp/stereo.wav" synth 0.1 sine 440
"$tool" wav-info "$tmp/stereo.wav" >"$tmp/wi2"; check "wav-info of a stereo file exits 0" $?
[ "$(head -n1 "$tmp/wi2")" = "samples=800 rate=8000" ]; check "wav-info: stereo mixed down to mono frames" $?
sox -n -r 11025 -c 1 -b 8 -e unsigned-integer "$tmp/eight.wav" synth 0.2 sine 300
"$tool" wav-info "$tmp/eight.wav" >"$tmp/wi3"; check "wav-info of an 8-bit file exits 0" $?
[ "$(head -n1 "$tmp/wi3")" = "samples=2205 rate=11025" ]; check "wav-info: 8-bit samples" $?
sox -n -r 22050 -c 1 -b 32 -e floating-point "$tmp/float.wav" synth 0.1 sine 300
expect_exit "wav-info of a float file" 1 "$tool" wav-info "$tmp/float.wav"
grep -q '^kestrelmoor-tool wav-info: unsupported WAV format tag [0-9]* (need PCM)$' "$tmp/err"; check "wav-info: float refused" $?
expect_exit "wav-info of a text file" 1 "$tool" wav-info "$tmp/wi"
grep -qxF 'kestrelmoor-tool wav-info: not a RIFF/WAVE file' "$tmp/err"; check "wav-info: not a RIFF/WAVE file" $?
expect_exit "wav-info of a missing file" 1 "$tool" wav-info "$tmp/none.wav"
expect_exit "wav-info without FILE" 2 "$tool" wav-info
grep -qxF 'usage: kestrelmoor-tool wav-info FILE' "$tmp/err"; check "wav-info usage line" $?

# sound-manifest: the built-in set from the embedded copy (nothing beside the tool), in ordinal id
# order with the digest of the event lines; an override's refusals and a broken override.
"$tool" sound-manifest >"$tmp/sm"; check "sound-manifest exits 0" $?
[ "$(grep -c '^SoundEvent { ' "$tmp/sm")" -eq 17 ]; check "sound-manifest: 17 events" $?
[ "$(grep -o '^SoundEvent { Id = [^,]*' "$tmp/sm" | cut -d' ' -f5 | LC_ALL=C sort -c && echo sorted)" = sorted ]
check "sound-manifest: ordinal id order" $?
grep -qxF 'SoundEvent { Id = footstep, Category = sfx, File = assets/audio/footstep-1.wav, Gain = 0.45, Loop = False, PitchJitter = 0.12, MinDistance = 2, MaxDistance = 40, Attribution = , Variants = [assets/audio/footstep-2.wav, assets/audio/footstep-3.wav, assets/audio/footstep-4.wav], CategoryKind = Sfx }' "$tmp/sm"
check "sound-manifest: the footstep row" $?
[ "$(synth_digest "$tmp/sm")" = "$(grep '^SoundEvent' "$tmp/sm" | xxhsum -H1 | cut -d' ' -f1)" ]
check "sound-manifest: digest agrees with xxhsum over the event lines" $?
cat >"$tmp/manifest.json" <<'JSON'
{ // an override
  "events": [
    { "id": "door.hiss.open", "category": "sfx", "file": "hiss.wav", "gain": 0.85,
      "attribution": { "title": "Hiss", "author": "Someone", "license": "CC BY-NC 4.0", "sourceUrl": null } },
    { "id": "ui.click", "category": "ui", "gain": 0.5, },
  ],
}
JSON
"$tool" sound-manifest "$tmp/manifest.json" >"$tmp/sm2"; check "sound-manifest FILE exits 0" $?
[ "$(head -n1 "$tmp/sm2")" = "[audio] REFUSED 'door.hiss.open': license 'CC BY-NC 4.0' is NonCommercial/NoDerivatives - sample ignored, synthesized fallback kept" ]
check "sound-manifest: the refused licence is logged" $?
[ "$(grep -c '^SoundEvent { ' "$tmp/sm2")" -eq 2 ]; check "sound-manifest: the override's two events" $?
grep -qF 'SoundEvent { Id = door.hiss.open, Category = sfx, File = , Gain = 0.85,' "$tmp/sm2"; check "sound-manifest: the refused sample is gone" $?
printf '{ "events": [ ' >"$tmp/broken.json"
"$tool" sound-manifest "$tmp/broken.json" >"$tmp/sm3"; check "sound-manifest of a broken file exits 0" $?
grep -q '^\[audio\] manifest override unreadable (.*) - trying embedded$' "$tmp/sm3"; check "sound-manifest: broken override logged" $?
[ "$(grep '^digest' "$tmp/sm3")" = "$(grep '^digest' "$tmp/sm")" ]; check "sound-manifest: broken override gives the embedded set" $?
expect_exit "sound-manifest with two files" 2 "$tool" sound-manifest a b

# district-mesh: the same seed gives the same digest, a clockwise outline the digest of its
# reversal, another seed another pairing; the SVG holds one polygon per quad and one label per vertex.
square="0,0;1536,0;1536,1536;0,1536"
"$tool" district-mesh --seed 42 --outline "$square" --target-edge 176 "$tmp/d1.svg" >"$tmp/d1"; check "district-mesh: exit 0" $?
"$tool" district-mesh --seed 42 --outline "$square" --target-edge 176 "$tmp/d2.svg" >"$tmp/d2"
"$tool" district-mesh --seed 42 --outline "0,1536;1536,1536;1536,0;0,0" --target-edge 176 "$tmp/cw.svg" >"$tmp/cw"
"$tool" district-mesh --seed 43 --outline "$square" --target-edge 176 "$tmp/d3.svg" >"$tmp/d3"
[ -n "$(digest_of "$tmp/d1")" ]; check "district-mesh: prints digest and 16 hex digits" $?
[ "$(digest_of "$tmp/d1")" = "$(digest_of "$tmp/d2")" ]; check "district-mesh: same seed, same digest" $?
[ "$(digest_of "$tmp/d1")" = "$(digest_of "$tmp/cw")" ]; check "district-mesh: clockwise outline, same digest" $?
[ "$(digest_of "$tmp/d1")" != "$(digest_of "$tmp/d3")" ]; check "district-mesh: another seed, another digest" $?
cmp -s "$tmp/d1.svg" "$tmp/cw.svg"; check "district-mesh: clockwise outline, same SVG" $?
quads=$(sed -n 's/^vertices=[0-9]* boundary=[0-9]* quads=\([0-9]*\)$/\1/p' "$tmp/d1")
vertices=$(sed -n 's/^vertices=\([0-9]*\) .*/\1/p' "$tmp/d1")
[ "${quads:-0}" -gt 100 ]; check "district-mesh: over 100 quads in a 6 x 6 cell district ($quads)" $?
[ "$(grep -c '<polygon ' "$tmp/d1.svg")" = "$quads" ]; check "district-mesh: one polygon per quad" $?
[ "$(grep -c '<text ' "$tmp/d1.svg")" = "$vertices" ]; check "district-mesh: one label per vertex" $?
grep -q "<text [^>]*>$((vertices - 1))</text>" "$tmp/d1.svg"; check "district-mesh: the last vertex id is labelled" $?
head -2 "$tmp/d1.svg" | grep -q '<svg xmlns="http://www.w3.org/2000/svg" viewBox="-88.000 -88.000 1712.000 1712.000"'
check "district-mesh: SVG viewBox around the district" $?
tail -1 "$tmp/d1.svg" | grep -qxF '</svg>'; check "district-mesh: SVG closed" $?
"$tool" district-mesh --seed 1 --outline "0,0;600,0;600,200;300,300;200,600;0,600" --target-edge 40 "$tmp/l.svg" >/dev/null
check "district-mesh: a concave outline" $?
expect_exit "district-mesh without an outline" 2 "$tool" district-mesh --seed 1 --target-edge 176 "$tmp/x.svg"
expect_exit "district-mesh with a malformed outline" 2 "$tool" district-mesh --seed 1 --outline "0,0;10,0;x,3" --target-edge 176 "$tmp/x.svg"
expect_exit "district-mesh with a coordinate out of range" 2 "$tool" district-mesh --seed 1 --outline "0,0;1000001,0;0,10" --target-edge 176 "$tmp/x.svg"
expect_exit "district-mesh with two points" 1 "$tool" district-mesh --seed 1 --outline "0,0;100,0" --target-edge 176 "$tmp/x.svg"
grep -qF "A district boundary needs at least 3 vertices." "$tmp/err"; check "district-mesh: says why two points fail" $?
expect_exit "district-mesh with a 7-voxel edge" 1 "$tool" district-mesh --seed 1 --outline "$square" --target-edge 7 "$tmp/x.svg"
grep -qF "Target edge must be at least 8 voxels." "$tmp/err"; check "district-mesh: says why a 7-voxel edge fails" $?
expect_exit "district-mesh with a zero-area outline" 1 "$tool" district-mesh --seed 1 --outline "0,0;100,0;200,0" --target-edge 176 "$tmp/x.svg"
grep -qF "Degenerate (zero-area) district boundary." "$tmp/err"; check "district-mesh: says why a flat outline fails" $?
expect_exit "district-mesh with too fine an edge for the outline" 1 "$tool" district-mesh --seed 1 --outline "0,0;100000,0;0,100000" --target-edge 8 "$tmp/x.svg"
expect_exit "district-mesh into a missing folder" 1 "$tool" district-mesh --seed 1 --outline "$square" --target-edge 176 "$tmp/missing/x.svg"

# net-connect --hello against the test server: the welcome for the given seed and spawn and every
# scripted message arrive decoded; control characters from the server are escaped.
if [ -n "$testserver" ]; then
  printf '0 ChatMsg Sender=guide Text="hi\033[2J"\n0 TimeChangeMsg FromTick=5\n0 QueueStatusMsg Position=3 Size=4\n' >"$tmp/script.txt"
  # The server ends once its client has come and gone; its time limit only stops a hang.
  "$testserver" --seed 99 --spawn 1,2,3 --script "$tmp/script.txt" --seconds "$hang_guard" >"$tmp/srv" &
  srv=$!
  wait_until "the test server's port" "$srv" grep -q '^port=' "$tmp/srv"
  port=$(sed -n 's/^port=//p' "$tmp/srv")
  "$tool" net-connect "127.0.0.1:$port" --hello Ada --seconds 15 >"$tmp/hello"; code=$?
  wait "$srv"
  [ "$code" -eq 0 ]; check "net-connect --hello: exit 0" $?
  grep -qF "message WelcomeMsg { Seed = 99, ActorId = 2, SpawnX = 1, SpawnY = 2, SpawnZ = 3," "$tmp/hello"; check "net-connect --hello: welcome" $?
  grep -qF 'message ChatMsg { ActorId = 0, Channel = 0, Sender = guide, Text = hi\x1B[2J }' "$tmp/hello"; check "net-connect --hello: chat escaped" $?
  ! grep -q $'\033' "$tmp/hello"; check "net-connect --hello: no control characters printed" $?
  grep -qF "message TimeChangeMsg { FromTick = 5," "$tmp/hello"; check "net-connect --hello: time change" $?
  grep -qF "message QueueStatusMsg { Position = 3, Size = 4 }" "$tmp/hello"; check "net-connect --hello: queue status" $?
  grep -qxF "received id=1 count=1" "$tmp/srv"; check "test server: one greeting counted" $?
  grep -qxF "greeting uuid-version=4" "$tmp/srv"; check "test server: the greeting carries a random uuid" $?

  # A script of every message a server sends, lists and nested records included, arrives decoded.
  fixtures="$(dirname "$0")/../fixtures"
  # A file of its own: the first server's port line must not be taken for this one's.
  "$testserver" --script "$fixtures/every-server-message.script" --seconds "$hang_guard" >"$tmp/srv-every" &
  srv=$!
  wait_until "the second test server's port" "$srv" grep -q '^port=' "$tmp/srv-every"
  port=$(sed -n 's/^port=//p' "$tmp/srv-every")
  # Listen until every message type of the script has arrived (a loaded machine may take a while),
  # not for a fixed few seconds, then end the listening tool.
  types=$(grep -o '^[0-9]* [A-Za-z]*Msg' "$fixtures/every-server-message.script" | cut -d' ' -f2)
  every_arrived() {
    local type
    for type in $types; do grep -q "^message $type {" "$tmp/every" 2>/dev/null || return 1; done
  }
  "$tool" net-connect "127.0.0.1:$port" --hello Ada --seconds "$hang_guard" >"$tmp/every" &
  every_pid=$!
  wait_until "every scripted message type" "$every_pid" every_arrived
  kill "$every_pid" "$srv" 2>/dev/null
  wait "$every_pid" "$srv" 2>/dev/null
  for type in $types; do
    grep -q "^message $type {" "$tmp/every"; check "every server message: $type arrives" $?
  done
  grep -qF "Actors = [ActorState { ActorId = 5, X = 2560, Y = -256, Z = 7680, YawMr = 3141, Anim = 129, Kind = 1, IsVendor = True }, ActorState { ActorId = 6" "$tmp/every"
  check "every server message: nested list of actors" $?
  grep -qF "Points = [NpcPathStep { DX = 256, DY = 1, DZ = -256, DTicks = 24 }" "$tmp/every"; check "every server message: a list inside a list" $?
  grep -qF 'Text = say "hello" to the \x5C guard' "$tmp/every"; check "every server message: quoted text" $?
  printf '0 NoSuchMsg\n' >"$tmp/bad.txt"
  expect_exit "test server: bad script" 1 "$testserver" --script "$tmp/bad.txt"
fi

# column: the record form of the spawn column
"$tool" column --seed 77 --x 0 --z 0 >"$tmp/col"; check "column: exit 0" $?
grep -qxF "ColumnSample { Ground = 8, WaterY = -2147483648, Part = None, NearRiver = False, Dist = 0, Along = 0, HalfWidth = 0, RiverWaterY = 0, Metro = False, City = Terrace, CityGround = 8, HasWater = False }" "$tmp/col"
check "column: the spawn column" $?
expect_exit "column without --z" 2 "$tool" column --seed 1 --x 0
expect_exit "column with an extra argument" 2 "$tool" column --seed 1 --x 0 --z 0 out
grep -qxF 'usage: kestrelmoor-tool column --seed S --x X --z Z' "$tmp/err"; check "column usage line" $?

# gen-chunks: the same lines for 1 and 8 threads and two shuffles; the golden digest of the box
# around the spawn (re-recorded when the structures stage began to stamp buildings into chunks and
# when furnished rooms got their small props);
# through a cache the second run is served from the disk with the same lines
box=-8,-1,-8,7,2,7
"$tool" gen-chunks --seed 77 --box "$box" >"$tmp/gc-1" 2>/dev/null; check "gen-chunks: exit 0" $?
"$tool" gen-chunks --seed 77 --box "$box" --threads 8 --shuffle 3 >"$tmp/gc-8" 2>/dev/null
"$tool" gen-chunks --seed 77 --box "$box" --threads 2 --shuffle 4 >"$tmp/gc-2" 2>/dev/null
[ "$(wc -l <"$tmp/gc-1")" -eq 1025 ]; check "gen-chunks: 1,024 chunk lines and the digest" $?
cmp -s "$tmp/gc-1" "$tmp/gc-8" && cmp -s "$tmp/gc-1" "$tmp/gc-2"; check "gen-chunks: same for threads and shuffles" $?
[ "$(tail -1 "$tmp/gc-1")" = "digest 86fedc9cdc813b7f" ]; check "gen-chunks: golden digest" $?
[ "$(head -1 "$tmp/gc-1" | cut -d' ' -f1-3)" = "-8 -1 -8" ] && [ "$(sed -n 2p "$tmp/gc-1" | cut -d' ' -f1-3)" = "-8 -1 -7" ]
check "gen-chunks: X, then Y, then Z order" $?
[ "$(head -n -1 "$tmp/gc-1" | xxhsum -H1 | cut -d' ' -f1)" = "$(tail -1 "$tmp/gc-1" | cut -d' ' -f2)" ]
check "gen-chunks: digest is xxhsum of the lines" $?
"$tool" gen-chunks --seed 78 --box "$box" --threads 8 >"$tmp/gc-other" 2>/dev/null
[ "$(tail -1 "$tmp/gc-1")" != "$(tail -1 "$tmp/gc-other")" ]; check "gen-chunks: another seed, another digest" $?
"$tool" gen-chunks --seed 77 --box -2,0,-2,1,1,1 --threads 4 --cache "$tmp/gcache" >"$tmp/gcc-1" 2>/dev/null; check "gen-chunks --cache: exit 0" $?
"$tool" gen-chunks --seed 77 --box -2,0,-2,1,1,1 --cache "$tmp/gcache" >"$tmp/gcc-2" 2>/dev/null
grep -q ' hits=0 ' "$tmp/gcc-1"; check "gen-chunks --cache: first run has no hits" $?
grep -q ' hits=32 misses=0 ' "$tmp/gcc-2"; check "gen-chunks --cache: second run served from the disk cache" $?
cmp -s <(head -n 33 "$tmp/gcc-1") <(head -n 33 "$tmp/gcc-2"); check "gen-chunks --cache: same checksums" $?
"$tool" gen-chunks --seed 77 --box -2,0,-2,1,1,1 >"$tmp/gcc-0" 2>/dev/null
cmp -s <(head -n 33 "$tmp/gcc-0") <(head -n 33 "$tmp/gcc-1"); check "gen-chunks --cache: same as without the cache" $?
expect_exit "gen-chunks with a reversed box" 2 "$tool" gen-chunks --seed 1 --box 1,0,0,0,0,0
expect_exit "gen-chunks with five numbers" 2 "$tool" gen-chunks --seed 1 --box 0,0,0,1,1
expect_exit "gen-chunks with a huge box" 2 "$tool" gen-chunks --seed 1 --box -2000,-2000,-2000,2000,2000,2000
expect_exit "gen-chunks with 0 threads" 2 "$tool" gen-chunks --seed 1 --box 0,0,0,0,0,0 --threads 0
grep -qxF 'usage: kestrelmoor-tool gen-chunks --seed S --box X0,Y0,Z0,X1,Y1,Z1 [--threads T] [--shuffle K] [--cache DIR]' "$tmp/err"
check "gen-chunks usage line" $?

# gen-chunks over Karton's bus stop at (13376, 28, 5014): the same lines for 1 and 8 threads and
# the golden digest of the pipeline's test (re-recorded when stations came: the sheds of the town
# branches ending at Karton cover the box, and when hub concourses came: Karton's stands over it)
box=417,-1,155,419,1,157
"$tool" gen-chunks --seed 77 --box "$box" >"$tmp/gcb-1" 2>/dev/null; check "gen-chunks over a bus stop: exit 0" $?
"$tool" gen-chunks --seed 77 --box "$box" --threads 8 --shuffle 5 >"$tmp/gcb-8" 2>/dev/null
cmp -s "$tmp/gcb-1" "$tmp/gcb-8"; check "gen-chunks over a bus stop: same for 1 and 8 threads" $?
[ "$(tail -1 "$tmp/gcb-1")" = "digest 41f0af534cbee78a" ]; check "gen-chunks over a bus stop: golden digest" $?

# slice: the spawn city from above, the same for any thread count; one level; bad arguments
"$tool" slice --seed 77 --top --x -128 --z -128 --size 256 "$tmp/sl-1.png" >"$tmp/sl-1"; check "slice: exit 0" $?
"$tool" slice --seed 77 --top --x -128 --z -128 --size 256 --threads 8 "$tmp/sl-8.png" >"$tmp/sl-8"
cmp -s "$tmp/sl-1" "$tmp/sl-8"; check "slice: same digest with 1 and 8 threads" $?
[ "$(identify -format '%w %h' "$tmp/sl-1.png")" = "256 256" ]; check "slice: PNG is 256x256" $?
colours=$(convert "$tmp/sl-1.png" -format %c histogram:info:-)
for c in "74,74,85" "247,243,227" "201,79,65"; do # asphalt, the road paint of the markings, red roofs
  grep -qF "($c)" <<<"$colours"; check "slice: colour $c present" $?
done
"$tool" slice --seed 77 --y 8 --x -128 --z -128 --size 64 "$tmp/sl-y.png" >/dev/null; check "slice --y: exit 0" $?
expect_exit "slice with --top and --y" 2 "$tool" slice --seed 1 --top --y 3 --x 0 --z 0 --size 8 "$tmp/a.png"
expect_exit "slice with neither --top nor --y" 2 "$tool" slice --seed 1 --x 0 --z 0 --size 8 "$tmp/a.png"
expect_exit "slice without OUT" 2 "$tool" slice --seed 1 --top --x 0 --z 0 --size 8
grep -qxF 'usage: kestrelmoor-tool slice --seed S (--top | --y Y) --x X --z Z --size N [--threads T] OUT' "$tmp/err"
check "slice usage line" $?

# voxel-logo: the product name's sign, one pixel per sub-cell; counts agree with the picture
"$tool" voxel-logo "$tmp/vl.png" >"$tmp/vl"; check "voxel-logo: exit 0" $?
grep -qxF 'width 65 dots 173 cells 2768 outline 1692' "$tmp/vl"; check "voxel-logo: counts of the name" $?
[ "$(tail -1 "$tmp/vl")" = "digest 59e20bfeb6e38195" ]; check "voxel-logo: golden digest" $?
[ "$(identify -format '%w %h' "$tmp/vl.png")" = "262 30" ]; check "voxel-logo: PNG spans cells and outline" $?
vl_colours=$(convert "$tmp/vl.png" -format %c histogram:info:-)
grep -qE '^ *2768: \(255,255,255,255\)' <<<"$vl_colours"; check "voxel-logo: one white pixel per cell" $?
grep -qE '^ *1692: \(0,0,0,255\)' <<<"$vl_colours"; check "voxel-logo: one black pixel per outline cell" $?
"$tool" voxel-logo --text I "$tmp/vl-i.png" >"$tmp/vl-i"; check "voxel-logo --text I: exit 0" $?
grep -qxF 'width 5 dots 11 cells 176 outline 100' "$tmp/vl-i"; check "voxel-logo --text I: eleven dots" $?
expect_exit "voxel-logo without OUT" 2 "$tool" voxel-logo --text I
grep -qxF 'usage: kestrelmoor-tool voxel-logo [--text T] OUT.png' "$tmp/err"; check "voxel-logo usage line" $?
expect_exit "voxel-logo of a blank text" 1 "$tool" voxel-logo --text "  " "$tmp/vl-b.png"

# board-raster: one board's dots as the client paints them, one pixel a dot
br_rows='12:04 BIRCHLEY            2 MIN|HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH|'
"$tool" board-raster --kind rail --rows "$br_rows" --amber 25 --marquee ABCDEFGHIJ --frame 40 "$tmp/br.png" >"$tmp/br"
check "board-raster: exit 0" $?
grep -qxF 'dots 196 41' "$tmp/br"; check "board-raster: a rail board is 196 x 41 dots" $?
[ "$(tail -1 "$tmp/br")" = "digest 3b3c48855d7f8c72" ]; check "board-raster: golden digest" $?
[ "$(tail -1 "$tmp/br" | cut -d' ' -f2)" = "$(convert "$tmp/br.png" -depth 8 rgba:- | xxhsum -H1 | cut -d' ' -f1)" ]
check "board-raster: the digest is the XXH64 of the PNG's RGBA bytes" $?
[ "$(identify -format '%w %h' "$tmp/br.png")" = "196 41" ]; check "board-raster: one pixel a dot" $?
# A marquee of 10 characters repeats every 196 + 60 frames.
"$tool" board-raster --kind rail --rows "$br_rows" --amber 25 --marquee ABCDEFGHIJ --frame 296 "$tmp/br2.png" >"$tmp/br2"
[ "$(tail -1 "$tmp/br2")" = "$(tail -1 "$tmp/br")" ]; check "board-raster: the marquee repeats after 256 frames" $?
"$tool" board-raster --kind rail --rows "$br_rows" --amber 25 --marquee ABCDEFGHIJ --frame 41 "$tmp/br3.png" >"$tmp/br3"
[ "$(tail -1 "$tmp/br3")" != "$(tail -1 "$tmp/br")" ]; check "board-raster: the marquee moves a dot a frame" $?
# 32 characters from dot 2 end at column 192: amber there, unlit beyond.
grep -q '(255,184,26' <(convert "$tmp/br.png" -crop 1x7+192+12 +repage -depth 8 -format %c histogram:info:-)
check "board-raster: the 32nd character's last column is 192" $?
[ "$(convert "$tmp/br.png" -crop 3x7+193+12 +repage -depth 8 -format %c histogram:info:- | grep -c .)" -eq 1 ] &&
  grep -q '(6,5,4' <(convert "$tmp/br.png" -crop 3x7+193+12 +repage -depth 8 -format %c histogram:info:-)
check "board-raster: nothing lit right of column 192" $?
grep -q '(96,255,128' <(convert "$tmp/br.png" -crop 30x7+152+2 +repage -depth 8 -format %c histogram:info:-)
check "board-raster: the status after 25 characters is green" $?
"$tool" board-raster --kind metro --rows 'LINE 4' "$tmp/bm.png" >"$tmp/bm"; check "board-raster metro: exit 0" $?
grep -qxF 'dots 148 41' "$tmp/bm"; check "board-raster: a metro board is 148 x 41 dots" $?
expect_exit "board-raster without --rows" 2 "$tool" board-raster --kind rail "$tmp/bx.png"
grep -qxF 'usage: kestrelmoor-tool board-raster --kind rail|metro --rows R0|R1|R2 [--amber A0,A1,A2] [--marquee M] [--frame F] OUT.png' "$tmp/err"
check "board-raster usage line" $?
expect_exit "board-raster of another kind" 2 "$tool" board-raster --kind bus --rows A "$tmp/bx.png"
expect_exit "board-raster with four rows" 2 "$tool" board-raster --kind rail --rows 'A|B|C|D' "$tmp/bx.png"
expect_exit "board-raster with a bad amber split" 2 "$tool" board-raster --kind rail --rows A --amber x "$tmp/bx.png"

# clock-replay: a trace with a stall, a wrap and a sweep gives the transit clock's numbers
cat >"$tmp/trace.txt" <<'TRACE'
# Anchored at tick 1000 at 10 s, no beacon: free for 1.5 s, then held at the ceiling.
anchor 1000 10
read 10
read 11
read 11.5
read 14
# A 32-bit beacon that wrapped.
anchor 4294967290 20
beacon 5 20
read 20
advance 21
read 21
# A sweep of 10 s from tick 1000 to 100000, then beacons rule again.
anchor 1000 50
sweep 1000 100000 10000 50
advance 55
read 55
advance 60
read 60
read 62
beacon 100500 62
read 62
# Implausible: ignored.
sweep 5000 4000 1000 62
advance 63
read 63
TRACE
expect_exit "clock-replay of a trace" 0 "$tool" clock-replay "$tmp/trace.txt"
cat >"$tmp/replayed.txt" <<'WANT'
read 10 1000.000 0
read 11 1240.000 0
read 11.5 1360.000 1
read 14 1360.000 1
beacon 4294967301
read 20 4294967290.000 0
read 21 4294967537.200 0
read 55 50500.000 0
read 60 100000.000 0
read 62 100360.000 1
beacon 100500
read 62 100480.000 0
read 63 100740.000 0
WANT
diff <(head -n -1 "$tmp/out") "$tmp/replayed.txt" >/dev/null; check "clock-replay: stall, wrap and sweep readings" $?
[ "$(tail -n 1 "$tmp/out")" = "digest $(xxhsum -H1 "$tmp/replayed.txt" | cut -d' ' -f1)" ]
check "clock-replay: the digest is the XXH64 of the printed lines" $?
printf 'anchor 1000 10\nread ten\n' >"$tmp/bad-trace.txt"
expect_exit "clock-replay of a malformed line" 1 "$tool" clock-replay "$tmp/bad-trace.txt"
grep -qF "line 2 is malformed: 'read ten'" "$tmp/err"; check "clock-replay names the malformed line" $?
printf 'beacon 4294967296 1\n' >"$tmp/bad-trace.txt"
expect_exit "clock-replay of a beacon beyond 32 bits" 1 "$tool" clock-replay "$tmp/bad-trace.txt"
expect_exit "clock-replay of a missing file" 1 "$tool" clock-replay "$tmp/no-such-trace.txt"
expect_exit "clock-replay without a file" 2 "$tool" clock-replay
grep -qxF 'usage: kestrelmoor-tool clock-replay FILE' "$tmp/err"; check "clock-replay usage line" $?

# vehicle-model: the digest of every kind and variant guards each builder against drift; the lines
# of the train car; the PNG's size and a roof pixel of the taxi seen from above; errors.
while read -r kind variant want; do
  "$tool" vehicle-model --kind "$kind" --variant "$variant" >"$tmp/vm.txt"
  [ "$(digest_of "$tmp/vm.txt")" = "$want" ]; check "vehicle-model kind $kind variant $variant digest" $?
done <<'TABLE'
2 0 f61d19f59f3de479
2 1 804bee262c3d2685
2 2 fe1409f6a3dbc630
2 9 f61d19f59f3de479
3 0 d9274f0ba58bfd9c
4 0 09a065b21fb6204d
5 0 9d6638f8d1afa2ed
6 0 5677e22e23b57706
7 0 e6712b4069c7b7a7
7 1 a34a8e20c54a125d
7 2 8b25bdde78064673
8 0 2ce0f953611ae4a1
TABLE
expect_exit "vehicle-model of the train car" 0 "$tool" vehicle-model --kind 2
cat >"$tmp/train.txt" <<'WANT'
body vertices 1536 indices 2304 min -6.00,0.00,-32.00 max 6.00,15.00,32.00
glass vertices 432 indices 648 min -6.00,6.00,-32.00 max 6.00,13.00,32.00
leaf vertices 24 indices 36 min 0.00,0.00,0.00 max 0.60,12.00,4.00
slot -5.50 2.00 -18.00 4.00 12.00
slot 5.50 2.00 -18.00 4.00 12.00
slot -5.50 2.00 14.00 4.00 12.00
slot 5.50 2.00 14.00 4.00 12.00
WANT
diff <(head -n -1 "$tmp/out") "$tmp/train.txt" >/dev/null; check "vehicle-model: the train car's meshes and slots" $?
"$tool" vehicle-model --kind 5 >"$tmp/vm.txt"
[ "$(grep -c '^glass\|^leaf\|^slot' "$tmp/vm.txt")" -eq 0 ]; check "vehicle-model: the freight truck has a body only" $?
expect_exit "vehicle-model of the taxi with a picture" 0 "$tool" vehicle-model --kind 8 "$tmp/taxi.png"
[ "$(identify -format '%wx%h' "$tmp/taxi.png")" = "336x176" ]; check "vehicle-model: side, front and top view sizes" $?
[ "$(convert "$tmp/taxi.png" -format '%[pixel:p{276,20}]' info:)" = "srgb(230,184,26)" ]
check "vehicle-model: the taxi's roof seen from above" $?
expect_exit "vehicle-model of kind 9" 1 "$tool" vehicle-model --kind 9
expect_exit "vehicle-model of kind 1" 1 "$tool" vehicle-model --kind 1 --variant 0
expect_exit "vehicle-model without a kind" 2 "$tool" vehicle-model
expect_exit "vehicle-model with a variant beyond a byte" 2 "$tool" vehicle-model --kind 2 --variant 256
# vehicle-model --prop / --flora: one "model" line, no slots, the digest of that mesh; the digests
# guard the builders against drift; the mug's picture and its blue side; errors.
while read -r what id variant want; do
  "$tool" vehicle-model "--$what" "$id" --variant "$variant" >"$tmp/pm.txt"
  [ "$(digest_of "$tmp/pm.txt")" = "$want" ]; check "vehicle-model --$what $id variant $variant digest" $?
done <<'TABLE'
prop 192 0 67af614afd53ed5e
prop 197 1 32e07d524a66f071
prop 197 2 72796eac16127ed1
prop 231 3 ec0ee60d958085ca
prop 241 0 75d531c13541d13a
prop 5 0 22ae58ea0b879086
flora 0 0 fe8d8122c80b16b5
flora 1 2 2d413d1480db2080
flora 2 1 6135b70dd1400fd8
flora 3 1 3d981188eeaa9f59
flora 7 0 1ba89a6700ceb51a
TABLE
expect_exit "vehicle-model of the blue mug with a picture" 0 "$tool" vehicle-model --prop 197 --variant 1 "$tmp/mug.png"
[ "$(head -n 1 "$tmp/out")" = "model vertices 72 indices 108 min -2.50,0.00,-2.00 max 2.50,4.00,2.00" ]
check "vehicle-model --prop: the mug's mesh line" $?
[ "$(wc -l <"$tmp/out")" -eq 2 ]; check "vehicle-model --prop: a model line and the digest only" $?
[ "$(identify -format '%wx%h' "$tmp/mug.png")" = "128x32" ]; check "vehicle-model --prop: 8 pixels per cell" $?
[ "$(convert "$tmp/mug.png" -format '%[pixel:p{60,16}]' info:)" = "srgb(54,89,139)" ]
check "vehicle-model --prop: the mug's blue front" $?
"$tool" vehicle-model --prop 5 >"$tmp/pm.txt"
grep -qxF "model vertices 24 indices 36 min -2.00,0.00,-2.00 max 2.00,4.00,2.00" "$tmp/pm.txt"
check "vehicle-model --prop of another material: the half-voxel cube" $?
expect_exit "vehicle-model with a kind and a prop" 2 "$tool" vehicle-model --kind 2 --prop 197
expect_exit "vehicle-model with a prop beyond 16 bits" 2 "$tool" vehicle-model --prop 65536
expect_exit "vehicle-model with a flora species beyond a byte" 2 "$tool" vehicle-model --flora 256
grep -qxF 'usage: kestrelmoor-tool vehicle-model (--kind K | --prop ID | --flora SPECIES) [--variant V] [OUT.png]' "$tmp/err"
check "vehicle-model usage line" $?
# flora-map: a stretch of seed 7's coast, land to the west and shallow sea with plant clusters; the
# same digest for 1 and 4 threads, the golden digest and counts, the colours.
"$tool" flora-map --seed 7 --x 3200 --z 600 --size 256 "$tmp/fm-1.png" >"$tmp/fm-1"; check "flora-map: exit 0" $?
"$tool" flora-map --seed 7 --x 3200 --z 600 --size 256 --threads 4 "$tmp/fm-4.png" >"$tmp/fm-4"
"$tool" flora-map --seed 8 --x 3200 --z 600 --size 256 --threads 4 "$tmp/fm-other.png" >"$tmp/fm-other"
same_for_threads "flora-map" "$tmp/fm-1" "$tmp/fm-4" "$tmp/fm-other" 4
[ "$(digest_of "$tmp/fm-1")" = "e4c72593ac5e0a52" ]; check "flora-map: golden digest" $?
grep -qxF "columns 7972 plants 13374" "$tmp/fm-1"; check "flora-map: planted columns and plants" $?
[ "$(identify -format '%w %h' "$tmp/fm-1.png")" = "256 256" ]; check "flora-map: one pixel per column" $?
fcolours=$(convert "$tmp/fm-1.png" -format %c histogram:info:-)
for c in "(118,118,112)" "(73,140,207)" "(250,110,60)" "(150,220,90)" "(40,120,40)"; do
  grep -qF "$c" <<<"$fcolours"; check "flora-map: colour $c (land, water, coral fan, sea grass, kelp)" $?
done
expect_exit "flora-map beyond the 32-bit columns" 2 "$tool" flora-map --seed 7 --x 2147483600 --z 0 --size 100 "$tmp/x.png"
expect_exit "flora-map without arguments" 2 "$tool" flora-map
grep -qxF 'usage: kestrelmoor-tool flora-map --seed S --x X --z Z --size N [--threads T] OUT.png' "$tmp/err"
check "flora-map usage line" $?
# map-tile: the digest is the same for 1 and 8 threads, differs for another seed, and is the XXH64
# of the PNG's 64x64 tiles (Z outer, X inner, RGBA with opaque alpha); --transit draws the spawn
# city's bus loops over it and counts them.
map_tile() { "$tool" map-tile --seed "$1" --x -2 --z -2 --size 4 "${@:2}"; }
map_tile 1337 "$tmp/mt-1.png" >"$tmp/mt-1"; check "map-tile: exit 0" $?
map_tile 1337 --threads 8 "$tmp/mt-8.png" >"$tmp/mt-8"
map_tile 1338 --threads 8 "$tmp/mt-other.png" >"$tmp/mt-other"
same_for_threads map-tile "$tmp/mt-1" "$tmp/mt-8" "$tmp/mt-other" 8
[ "$(identify -format '%w %h' "$tmp/mt-1.png")" = "256 256" ]; check "map-tile: PNG is 256x256 (64 pixels per cell)" $?
[ "$(convert "$tmp/mt-1.png" -crop 64x64 +repage -depth 8 -alpha on rgba:- | xxhsum -H1 - | cut -d' ' -f1)" = "$(digest_of "$tmp/mt-1")" ]
check "map-tile: digest is xxhsum of the PNG's tiles" $?
mcolours=$(convert "$tmp/mt-1.png" -format %c histogram:info:-)
[ "$(echo "$mcolours" | wc -l)" -ge 8 ]; check "map-tile: many colours (zones, streets, shells)" $?
grep -qF "(74,74,85)" <<<"$mcolours"; check "map-tile: asphalt streets" $?
"$tool" map-tile --seed 1337 --x -2 --z -2 --size 4 --transit "$tmp/mt-t.png" >"$tmp/mt-t"; check "map-tile --transit: exit 0" $?
grep -qE '^transit rail [0-9]+ metro 0 bus [1-9][0-9]* stations [0-9]+ stops [1-9][0-9]*$' "$tmp/mt-t"; check "map-tile --transit: bus loops and stops counted" $?
[ "$(digest_of "$tmp/mt-t")" = "$(digest_of "$tmp/mt-1")" ]; check "map-tile --transit: digest before the overlay" $?
! cmp -s "$tmp/mt-t.png" "$tmp/mt-1.png"; check "map-tile --transit: the overlay changes the picture" $?
expect_exit "map-tile of 33 cells" 2 "$tool" map-tile --seed 1 --x 0 --z 0 --size 33 "$tmp/x.png"
expect_exit "map-tile without arguments" 2 "$tool" map-tile
grep -qxF 'usage: kestrelmoor-tool map-tile --seed S --x X --z Z [--size N] [--threads T] [--transit] OUT.png' "$tmp/err"
check "map-tile usage line" $?

# far-tiles: the coast east of seed 7's city, land with a strip of shore water, then open sea; the
# same digest for 1 and 8 threads, and the golden digest of these nine tiles.
"$tool" far-tiles --seed 7 --x 12 --z 2 --size 3 "$tmp/ft-1.png" >"$tmp/ft-1"; check "far-tiles: exit 0" $?
"$tool" far-tiles --seed 7 --x 12 --z 2 --size 3 --threads 8 "$tmp/ft-8.png" >"$tmp/ft-8"
"$tool" far-tiles --seed 8 --x 12 --z 2 --size 3 "$tmp/ft-other.png" >"$tmp/ft-other"
same_for_threads "far-tiles" "$tmp/ft-1" "$tmp/ft-8" "$tmp/ft-other" 8
[ "$(digest_of "$tmp/ft-1")" = "2fd2d408be20e63a" ]; check "far-tiles: golden digest" $?
[ "$(grep -c '^tile ' "$tmp/ft-1")" -eq 9 ]; check "far-tiles: nine tile lines" $?
grep -qxF "tile 12 2 vertices 289 terrain 1344 water 192 shells 0 miny -10.0 maxy 7.0" "$tmp/ft-1"
check "far-tiles: the shore tile" $?
grep -qxF "tile 14 4 vertices 289 terrain 0 water 1536 shells 0 miny 0.0 maxy 0.0" "$tmp/ft-1"
check "far-tiles: a sea tile" $?
[ "$(identify -format '%w %h' "$tmp/ft-1.png")" = "48 48" ]; check "far-tiles: PNG is 48x48" $?
grep -qF "(30,90,255)" <<<"$(convert "$tmp/ft-1.png" -format %c histogram:info:-)"; check "far-tiles: water is blue" $?
"$tool" far-tiles --seed 7 --x 12 --z 2 --size 3 >"$tmp/ft-nopng"; check "far-tiles without OUT: exit 0" $?
cmp -s "$tmp/ft-1" "$tmp/ft-nopng"; check "far-tiles without OUT: the same lines" $?
expect_exit "far-tiles with size 0" 2 "$tool" far-tiles --seed 7 --x 0 --z 0 --size 0
expect_exit "far-tiles with size 65" 2 "$tool" far-tiles --seed 7 --x 0 --z 0 --size 65
expect_exit "far-tiles with two OUTs" 2 "$tool" far-tiles --seed 7 --x 0 --z 0 --size 1 "$tmp/a.png" "$tmp/b.png"
grep -qxF 'usage: kestrelmoor-tool far-tiles --seed S --x TX --z TZ --size N [--threads T] [OUT.png]' "$tmp/err"
check "far-tiles usage line" $?

# walk-graph: 6 x 6 cells of seed 77's city across x = 0 and z = 0; the lines and the picture do not
# depend on the thread count, tiles are listed in row order, and edges of each kind's colour show.
"$tool" walk-graph --seed 77 --cell -3,-3 --size 6 "$tmp/wg-1.svg" >"$tmp/wg-1"; check "walk-graph: exit 0" $?
"$tool" walk-graph --seed 77 --cell -3,-3 --size 6 --threads 8 "$tmp/wg-8.svg" >"$tmp/wg-8"
"$tool" walk-graph --seed 78 --cell -3,-3 --size 6 "$tmp/wg-o.svg" >"$tmp/wg-o"
wg1=$(digest_of "$tmp/wg-1")
[ -n "$wg1" ] && cmp -s "$tmp/wg-1" "$tmp/wg-8"; check "walk-graph: same lines with 1 and 8 threads" $?
cmp -s "$tmp/wg-1.svg" "$tmp/wg-8.svg"; check "walk-graph: same picture with 1 and 8 threads" $?
[ "$wg1" != "$(digest_of "$tmp/wg-o")" ]; check "walk-graph: another seed gives another digest" $?
[ "$(grep -E '^tile -?[0-9]+ -?[0-9]+ nodes [0-9]+ edges [0-9]+$' "$tmp/wg-1" | cut -d' ' -f2,3 | tr '\n' ' ')" = \
  "$(for z in -3 -2 -1 0 1 2; do for x in -3 -2 -1 0 1 2; do printf '%s %s ' "$x" "$z"; done; done)" ]
check "walk-graph: 36 tile lines in row order" $?
# Streets, crossings, approaches and waiting chains, then the buildings' corridors, stairs and lifts.
for colour in '#59d966' '#ffe633' '#ff8c1a' '#f23359' '#5999ff' '#ff4de6' '#a659ff'; do
  grep -qF "stroke=\"$colour\"" "$tmp/wg-1.svg"; check "walk-graph: edges in $colour" $?
done
[ "$wg1" = "487e221e9e22f015" ]; check "walk-graph: golden digest" $?
"$tool" walk-graph --seed 77 --cell 0,0 "$tmp/wg-d.svg" | grep -c '^tile ' | grep -qx 9; check "walk-graph: 3 x 3 by default" $?
expect_exit "walk-graph with size 17" 2 "$tool" walk-graph --seed 1 --cell 0,0 --size 17 "$tmp/a.svg"
expect_exit "walk-graph without OUT" 2 "$tool" walk-graph --seed 1 --cell 0,0
expect_exit "walk-graph into a missing folder" 1 "$tool" walk-graph --seed 1 --cell 0,0 --size 1 "$tmp/missing/a.svg"
expect_exit "walk-graph without arguments" 2 "$tool" walk-graph
grep -qxF 'usage: kestrelmoor-tool walk-graph --seed S --cell CX,CZ [--size N] [--threads T] OUT.svg' "$tmp/err"
check "walk-graph usage line" $?

finish tool
