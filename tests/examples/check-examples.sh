#!/usr/bin/env bash
# Runs each example of examples/ with examples/run-example.sh and compares what
# it shows with tests/examples/NAME.out, so the examples (and the README's
# worked example, which is dos-c) stay true:
#   tests/examples/check-examples.sh VESK_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../../examples
binary=$1

failures=0
for expected in "$here"/*.out; do
  name=$(basename "$expected" .out)
  if ! bash "$examples/run-example.sh" "$binary" "$name" | diff -u "$expected" - ; then
    echo "FAIL: examples/$name shows other output than tests/examples/$name.out"
    failures=$((failures + 1))
  fi
done
for dir in "$examples"/*/; do
  name=$(basename "$dir")
  if [ ! -f "$here/$name.out" ]; then
    echo "FAIL: examples/$name has no tests/examples/$name.out"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
