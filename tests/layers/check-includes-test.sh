#!/usr/bin/env bash
# Checks tests/layers/check-includes.sh on small made-up trees: a tree whose
# includes point down passes, and each kind of fault fails with the file, the
# line and the include named.
#   tests/layers/check-includes-test.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-check-includes-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
serial=0
# check EXPECTED-MESSAGE DESCRIPTION FILE=CONTENT...
# Makes a tree of the files given and runs the check on it. An empty
# EXPECTED-MESSAGE means the check must pass; otherwise it must fail and print
# that line.
check() {
  local want=$1 what=$2 entry tree status
  shift 2
  serial=$((serial + 1))
  tree=$scratch/tree$serial
  for entry in "$@"; do
    mkdir -p "$(dirname "$tree/${entry%%=*}")"
    printf '%b' "${entry#*=}" >"$tree/${entry%%=*}"
  done
  bash "$here/check-includes.sh" "$tree" >"$tree.out" 2>&1
  status=$?
  if [ -z "$want" ] && [ "$status" -eq 0 ]; then
    return
  fi
  if [ -n "$want" ] && [ "$status" -eq 1 ] && grep -qxF "$want" "$tree.out"; then
    return
  fi
  echo "FAIL: $what (status $status)"
  sed 's/^/  | /' "$tree.out"
  failures=$((failures + 1))
}

check "" "includes of the own layer and of lower ones pass" \
  'run/run.cc=#include "run/run.h"\n#include "scan/scan.h"\n#include "host/host.h"\n' \
  'run/run.h=#pragma once\n#include <string>\n' \
  'text/text_test.cc=#include "text/text.h"\n#include "host/memory_host.h"\n#include <gtest/gtest.h>\n'
check 'src/sources/sources_test.cc:2: #include "scan/scan.h": sources/ is below scan/' \
  "a test that includes a higher layer fails" \
  'sources/sources_test.cc=#include "sources/sources.h"\n#include "scan/scan.h"\n'
check 'src/host/host.h:3: #include "text/text.h": host/ is below text/' \
  "an indented include with blanks after the hash is seen" \
  'host/host.h=#pragma once\n\n  #  include "text/text.h"\n'
check 'src/macros/expansion.cc:1: #include "macros.h": not rooted at a layer of src/' \
  "an include that is not rooted at a layer fails" \
  'macros/expansion.cc=#include "macros.h"\n'
check 'src/scan/c/rules.cc:1: #include "gui/window.h": gui/ is not a layer of src/' \
  "an include of an unknown folder fails, from a nested folder too" \
  'scan/c/rules.cc=#include "gui/window.h"\n'
check "" "the rooms of scan/ include the shared tier, cpp/ and themselves; the dispatch reaches all" \
  'scan/scan_sources.cc=#include "scan/classic_c/classic_c.h"\n#include "scan/lines/lines.h"\n' \
  'scan/shared.h=#pragma once\n#include "scan/scan.h"\n' \
  'scan/cpp/expander.h=#include "scan/cpp/preprocessor.h"\n#include "text/text.h"\n' \
  'scan/compiler_c/events.cc=#include "scan/compiler_c/compiler_c.h"\n#include "scan/cpp/preprocessor.h"\n#include "scan/shared.h"\n' \
  'scan/classic_c/replay_test.cc=#include "scan/classic_c/classic_c.h"\n#include "scan/include_walk.h"\n'
check 'src/scan/cpp/expansion.cc:2: #include "scan/names.h": the C preprocessor engine (scan/cpp/) includes nothing else of scan/' \
  "the engine that includes the shared tier fails" \
  'scan/cpp/expansion.cc=#include "scan/cpp/expander.h"\n#include "scan/names.h"\n'
check 'src/scan/compiler_c/scanner.cc:1: #include "scan/classic_c/classic_c.h": the classic and the compiler C rules never include each other' \
  "the compiler C rules that include the classic ones fail" \
  'scan/compiler_c/scanner.cc=#include "scan/classic_c/classic_c.h"\n'
check 'src/scan/classic_c/classic_c_test.cc:1: #include "scan/compiler_c/compiler_c.h": the classic and the compiler C rules never include each other' \
  "a classic test that includes the compiler rules fails" \
  'scan/classic_c/classic_c_test.cc=#include "scan/compiler_c/compiler_c.h"\n'
check 'src/scan/lines/line_scan.cc:1: #include "scan/classic_c/classic_c.h": scan/lines/ includes only itself, the shared tier of scan/ and scan/cpp/' \
  "a room that includes another room fails" \
  'scan/lines/line_scan.cc=#include "scan/classic_c/classic_c.h"\n'
check 'src/scan/lookups.cc:2: #include "scan/lines/lines.h": the shared tier of scan/ includes no room; only the dispatch (scan_sources.cc) does' \
  "the shared tier that includes a room fails, the dispatch aside" \
  'scan/lookups.cc=#include "scan/lookups.h"\n#include "scan/lines/lines.h"\n'
check 'src/scan/java/: not in the list of rooms of scan/ of tests/layers/check-includes.sh' \
  "a room of scan/ that is not in the list fails" \
  'scan/java/scanner.cc=#include "scan/shared.h"\n'
check 'src/cache/: not in the list of layers of tests/layers/check-includes.sh' \
  "a folder that is not in the list fails" \
  'cache/cache.cc=#include "host/host.h"\n'

echo "$serial checks, $failures failed"
[ "$failures" -eq 0 ]
