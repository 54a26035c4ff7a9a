#!/usr/bin/env bash
# Removes from a case's after/ every file that repeats, unchanged, a file of
# its before/ (including what the case's setup script makes), since
# tests/run_case.sh checks those unchanged by itself:
#   tests/trim_case.sh [--check] [CASE_DIR...]
# Without CASE_DIR, every case under tests/cases. A directory of after/ left
# empty goes too, and after/ itself when nothing is left in it. With --check,
# nothing is removed: each repeated file is named, and the exit status is 1
# if there is any.
set -u
check=0
if [ "${1-}" = --check ]; then
  check=1
  shift
fi
if [ $# -eq 0 ]; then
  set -- "$(cd "$(dirname "$0")" && pwd)"/cases/*/
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-trim.XXXXXX")
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT

# same PATH-IN-AFTER PATH-IN-BEFORE: both links to one target, or both
# regular files of the same bytes.
same() {
  if [ -L "$1" ] || [ -L "$2" ]; then
    [ -L "$1" ] && [ -L "$2" ] && [ "$(readlink "$1")" = "$(readlink "$2")" ]
  else
    [ -f "$1" ] && [ -f "$2" ] && cmp -s "$1" "$2"
  fi
}

repeats=0
for case_dir in "$@"; do
  case_dir=${case_dir%/}
  [ -d "$case_dir/after" ] || continue
  tree=$scratch/tree
  rm -rf "$tree"
  mkdir "$tree"
  [ -d "$case_dir/before" ] && cp -a "$case_dir/before/." "$tree/"
  if [ -f "$case_dir/setup" ] && ! (cd "$tree" && bash "$case_dir/setup"); then
    echo "$case_dir: the setup script failed" >&2
    exit 2
  fi
  while IFS= read -r -d '' file; do
    path=${file#"$case_dir/after/"}
    same "$file" "$tree/$path" || continue
    repeats=$((repeats + 1))
    if [ $check = 1 ]; then
      echo "$case_dir/after/$path repeats an unchanged file of before/"
    else
      rm -f "$file"
    fi
  done < <(find "$case_dir/after" -mindepth 1 ! -type d -print0)
  if [ $check = 0 ]; then
    find "$case_dir/after" -depth -mindepth 1 -type d -empty -delete
    rmdir "$case_dir/after" 2>/dev/null
  fi
done
if [ $check = 1 ] && [ $repeats -gt 0 ]; then
  echo "$repeats repeated files: tests/trim_case.sh CASE_DIR removes them"
  exit 1
fi
exit 0
