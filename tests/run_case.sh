#!/usr/bin/env bash
# Runs one end-to-end case: tests/run_case.sh [--word WORD]... [--record DIR] BINARY CASE_DIR
#
# A case directory holds:
#   before/   the tree the run starts in (copied to a scratch directory)
#   setup     optional: a bash script run in the scratch tree before the run,
#             for files too many to commit that differ only by number; what it
#             makes counts as part of before/
#   cwd       optional: the directory, relative to the tree, to run in
#   args      optional: the arguments, one a line
#   env       optional: the whole environment, NAME=VALUE a line (TMPDIR is
#             set to a scratch directory unless env names it)
#   stdin     optional: standard input (else /dev/null)
#   stdout    expected standard output (absent: empty)
#   stderr    expected standard error (absent: empty)
#   status    expected exit status (absent: 0)
#   after/    optional: only the files the run creates or changes, byte for
#             byte (a symbolic link compares as a link, by its target)
#   gone      optional: the paths of before/, one a line, the run removes
#   same-times optional: the run must also leave the modification time of
#             every file and directory of the tree as it was, the tree's own
#             directory included; the file lists paths to leave out, one a
#             line (a directory that holds the work file, "." for the tree)
# After the run every other file of before/ must be left exactly as it was,
# and nothing else may appear: no file or directory that is neither in before/
# nor in after/. Without after/ and gone, the run must leave the tree as it
# was. An after/ that also repeats unchanged files of before/ still holds
# (tests/trim_case.sh removes such repeats; tests/trim_case.sh --check finds
# them). A case whose tree does not matter at all holds an empty file
# unchecked-tree in place of after/ and gone; its tree is not compared.
# "@ROOT@" in env, args, stdout and stderr stands for the scratch tree.
#
# --word WORD puts WORD before the case's arguments (repeated, in order).
# --record DIR compares nothing: it writes what the run left into DIR, so that
# runs of one case may be compared with each other: stdout, stderr and status,
# listing (every path of the tree with its type, mode and link target), tree/
# (a copy of the tree, made readable) and tmp (what is left in the host's
# temporary directory: each path with its type and size). In stdout and
# stderr the scratch tree reads @ROOT@ and the temporary directory @TMP@.
set -u
words=()
record=
while [ $# -gt 2 ]; do
  case $1 in
    --word) words+=("$2"); shift 2 ;;
    --record) record=$2; shift 2 ;;
    *) echo "run_case.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done
binary=$1
case_dir=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/vesk-case.XXXXXX")
# The host's temporary directory for runs without TMP or TEMP, outside the
# compared tree, so that a work file left by an aborted run is cleaned up too.
host_tmp=$(mktemp -d "${TMPDIR:-/tmp}/vesk-case-tmp.XXXXXX")
# The tree the run must leave: before/ as the run finds it, then after/ laid
# over it and the gone paths taken out.
expected=$(mktemp -d "${TMPDIR:-/tmp}/vesk-expect.XXXXXX")
trap 'chmod -R u+rwx "$root" "$expected" 2>/dev/null; rm -rf "$root" "$host_tmp" "$expected"' EXIT

if [ -d "$case_dir/before" ]; then
  cp -a "$case_dir/before/." "$root/"
fi
if [ -f "$case_dir/setup" ]; then
  if ! (cd "$root" && bash "$case_dir/setup"); then
    echo "--- the case's setup script failed"
    exit 1
  fi
fi
check_tree=1
if [ -e "$case_dir/unchecked-tree" ]; then
  if [ -e "$case_dir/after" ] || [ -e "$case_dir/gone" ]; then
    echo "--- unchecked-tree goes with neither after/ nor gone"
    exit 1
  fi
  check_tree=0
else
  cp -a "$root/." "$expected/"
fi
substitute() { sed "s|@ROOT@|$root|g" "$1"; }
# Every path of the tree with its modification time, less the left-out ones.
times_of_tree() {
  (cd "$root" && find . -printf '%p\t%T@\n') | sort |
    awk -F'\t' -v list="$case_dir/same-times" '
      BEGIN { while ((getline path < list) > 0) if (path != "") skip[path] = skip["./" path] = 1 }
      !($1 in skip)'
}
[ -f "$case_dir/same-times" ] && times_before=$(times_of_tree)

run_dir=$root
[ -f "$case_dir/cwd" ] && run_dir="$root/$(cat "$case_dir/cwd")"

arguments=("${words[@]}")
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

if [ -n "$record" ]; then
  mkdir -p "$record/tree"
  unsubstitute() { sed "s|$root|@ROOT@|g; s|$host_tmp|@TMP@|g" "$1"; }
  unsubstitute "$out" >"$record/stdout"
  unsubstitute "$err" >"$record/stderr"
  echo "$status" >"$record/status"
  (cd "$root" && find . -printf '%p\t%y\t%m\t%l\n') | LC_ALL=C sort >"$record/listing"
  (cd "$host_tmp" && find . -mindepth 1 -printf '%p\t%y\t%s\n') | LC_ALL=C sort >"$record/tmp"
  chmod -R u+rwX "$root"
  cp -a "$root/." "$record/tree/"
  rm -f "$out" "$err"
  exit 0
fi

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
if [ -f "$case_dir/same-times" ]; then
  times_after=$(times_of_tree)
  if [ "$times_before" != "$times_after" ]; then
    echo "--- modification times changed (before, after):"
    diff <(echo "$times_before") <(echo "$times_after") | head -20
    failed=1
  fi
fi
if [ $check_tree = 1 ]; then
  if [ -d "$case_dir/after" ]; then
    # Entry by entry, so that nothing is written through a link of before/
    # and a file of after/ may stand where before/ had a directory, or back.
    while IFS= read -r -d '' path; do
      path=${path#"$case_dir/after/"}
      if [ -d "$case_dir/after/$path" ] && [ ! -L "$case_dir/after/$path" ]; then
        if [ -L "$expected/$path" ] || [ ! -d "$expected/$path" ]; then
          rm -rf "$expected/$path"
          mkdir "$expected/$path"
        fi
      else
        rm -rf "$expected/$path"
        cp -a "$case_dir/after/$path" "$expected/$path"
      fi
    done < <(find "$case_dir/after" -mindepth 1 -print0)
  fi
  if [ -f "$case_dir/gone" ]; then
    while IFS= read -r path || [ -n "$path" ]; do
      [ -n "$path" ] || continue
      if [ -e "$expected/$path" ] || [ -L "$expected/$path" ]; then
        rm -rf "$expected/$path"
      else
        echo "--- gone names $path, which before/ does not hold"
        failed=1
      fi
    done <"$case_dir/gone"
  fi
  if ! diff -r --no-dereference "$expected" "$root" >"$out.tree" 2>&1; then
    echo "--- the tree differs from before/ with after/ (expected, actual):"
    sed "s|$expected|expected|g; s|$root|tree|g" "$out.tree" | head -60
    failed=1
  fi
  rm -f "$out.tree"
fi
rm -f "$out" "$err"
exit $failed
