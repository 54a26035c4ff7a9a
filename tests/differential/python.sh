#!/bin/sh
# Runs one of the Python test scripts beside this file (or, by a relative
# path, of the test directories beside it):
#   tests/differential/python.sh SCRIPT ARGUMENT...
# Status 77 (skipped) where python3 is not installed; the scripts themselves
# skip where gcc or cobc is missing.
command -v python3 >/dev/null 2>&1 || { echo "python3 is not installed"; exit 77; }
script=$1
shift
exec python3 "$(dirname "$0")/$script" "$@"
