#!/usr/bin/env bash
# Runs one end-to-end case: tests/run_case.sh BINARY CASE_DIR
#
# A case directory holds:
#   before/   the tree the run starts in (copied to a scratch directory)
#   cwd       optional: the directory, relative to the tree, to run in
#   args      optional: the arguments, one a line
#   env       optional: the whole environment, NAME=VALUE a line (TMPDIR is
#             set to a scratch directory unless env names it)
#   stdin     optional: standard input (else /dev/null)
#   stdout    expected standard output (absent: empty)
#   stderr    expected standard error (absent: empty)
#   status    expected exit status (absent: 0)
#   after/    optional: the whole tree expected after the run, byte for byte
# "@ROOT@" in env, args, stdout and stderr stands for the scratch tree.
set -u
binary=$1
case_dir=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/vesk-case.XXXXXX")
# The host's temporary directory for runs without TMP or TEMP, outside the
# compared tree, so that a work file left by an aborted run is cleaned up too.
host_tmp=$(mktemp -d "${TMPDIR:-/tmp}/vesk-case-tmp.XXXXXX")
trap 'chmod -R u+rwx "$root" 2>/dev/null; rm -rf "$root" "$host_tmp"' EXIT

if [ -d "$case_dir/before" ]; then
  cp -a "$case_dir/before/." "$root/"
fi
substitute() { sed "s|@ROOT@|$root|g" "$1"; }

run_dir=$root
[ -f "$case_dir/cwd" ] && run_dir="$root/$(cat "$case_dir/cwd")"

arguments=()
if [ -f "$case_dir/args" ]; then
  while IFS= read -r line || [ -n "$line" ]; do arguments+=("$line"); done \
    < <(substitute "$case_dir/args")
fi
environment=()
if [ -f "$case_dir/env" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    [ -n "$line" ] && environment+=("$line")
  done < <(substitute "$case_dir/env")
fi
grep -q '^TMPDIR=' "$case_dir/env" 2>/dev/null || environment+=("TMPDIR=$host_tmp")
input=/dev/null
[ -f "$case_dir/stdin" ] && input="$case_dir/stdin"

out=$(mktemp) err=$(mktemp)
(cd "$run_dir" && exec env -i "${environment[@]}" "$binary" "${arguments[@]}") \
  <"$input" >"$out" 2>"$err"
status=$?

failed=0
expect_text() {  # expected-file actual-file what
  local expected
  expected=$(mktemp)
  if [ -f "$1" ]; then substitute "$1" >"$expected"; fi
  if ! cmp -s "$expected" "$2"; then
    echo "--- $3 differs (expected, actual):"
    diff "$expected" "$2" | head -40
    failed=1
  fi
  rm -f "$expected"
}
expect_text "$case_dir/stdout" "$out" "standard output"
expect_text "$case_dir/stderr" "$err" "standard error"
expected_status=0
[ -f "$case_dir/status" ] && expected_status=$(cat "$case_dir/status")
if [ "$status" != "$expected_status" ]; then
  echo "--- exit status $status, expected $expected_status"
  failed=1
fi
if [ -d "$case_dir/after" ]; then
  if ! diff -r --no-dereference "$case_dir/after" "$root" >"$out.tree" 2>&1; then
    echo "--- the tree differs from after/:"
    head -60 "$out.tree"
    failed=1
  fi
  rm -f "$out.tree"
fi
rm -f "$out" "$err"
exit $failed
