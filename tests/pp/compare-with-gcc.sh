#!/usr/bin/env bash
# The suite's share of compare-with-gcc.py: 1000 cases of a fixed seed, a
# couple of seconds. Status 77 (skipped) where gcc or python3 is missing.
#   compare-with-gcc.sh PP_EVAL
set -eu
command -v gcc >/dev/null || exit 77
command -v python3 >/dev/null || exit 77
exec python3 "$(dirname "$0")/compare-with-gcc.py" "$1" --count 1000 --seed 1
