#!/usr/bin/env bash
# Shared by the kestrelmoor-tool tests: their arguments, a scratch folder and the check helpers.
# Sourced with the tests' arguments: TOOL [LISTENER [TEST-SERVER]].
set -u
tool="$1"
listener="${2:-}" # the loopback transport server (tests/net/NetTestListener.cpp)
testserver="${3:-}" # the loopback game server (tools/test-server)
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
# A wait for what another process brings about polls its condition; only a hang lasts the guard
# (the tests' hang guard of tests/fixtures/HangGuard.hpp) and is reported with what it waited for.
hang_guard=240
wait_until() { # what, pid of the process that brings it about, condition command...
  local what="$1" pid="$2" start=$SECONDS; shift 2
  until "$@"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      "$@" && return 0
      echo "FAIL waiting for $what: the process ended first"; fail=1; return 1
    fi
    if [ $((SECONDS - start)) -ge "$hang_guard" ]; then
      echo "FAIL timed out after $hang_guard s waiting for $what"; fail=1; return 1
    fi
    sleep 0.05
  done
}
digest_of() { sed -n 's/^digest \([0-9a-f]\{16\}\)$/\1/p' "$1"; }
same_for_threads() { # label, output stems (OUT without .png) of 1 thread, of T threads, of another seed; T
  local d1 dt dother; d1=$(digest_of "$2"); dt=$(digest_of "$3"); dother=$(digest_of "$4")
  [ -n "$d1" ]; check "$1: prints digest and 16 hex digits" $?
  [ -n "$d1" ] && [ "$d1" = "$dt" ]; check "$1: same digest with 1 and $5 threads" $?
  cmp -s "$2.png" "$3.png"; check "$1: same PNG with 1 and $5 threads" $?
  [ -n "$dother" ] && [ "$d1" != "$dother" ]; check "$1: another seed gives another digest" $?
}
finish() { # NAME: prints the closing line and exits with the result
  [ "$fail" -eq 0 ] && echo "all $1 checks passed"
  exit "$fail"
}
