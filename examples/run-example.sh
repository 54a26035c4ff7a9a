#!/usr/bin/env bash
# Runs vesk on a copy of an example project and shows what it did:
#   examples/run-example.sh VESK_BINARY [EXAMPLE [VESK_ARGUMENT...]]
# EXAMPLE names a directory beside this script (dos-c when omitted). The copy is
# made in a scratch directory, vesk runs there with INCLUDE set to the example's
# include directory and nothing else from the environment, then its output and
# the rewritten Makefile (and any other file vesk wrote, such as a response file
# with -L) are printed and the copy is removed. The exit status is vesk's.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 VESK_BINARY [EXAMPLE [VESK_ARGUMENT...]]" >&2
  exit 2
fi
binary=$1
example=${2:-dos-c}
shift $(($# < 2 ? $# : 2))
examples_dir=$(cd "$(dirname "$0")" && pwd)
source_dir=$examples_dir/$example

case $binary in
  */*) binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary") ;;
  *) binary=$(command -v "$binary" || true) ;;
esac
if [ ! -x "$binary" ]; then
  echo "$0: no vesk binary at '$1'" >&2
  exit 2
fi
if [ ! -d "$source_dir" ]; then
  echo "$0: no example '$example' in $examples_dir" >&2
  exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-example.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -R "$source_dir/." "$scratch/"

echo "\$ INCLUDE=include vesk${*:+ $*}"
status=0
(cd "$scratch" && env -i INCLUDE=include ${TMPDIR:+TMPDIR="$TMPDIR"} "$binary" "$@") || status=$?
echo "(exit status $status)"
echo
echo "\$ cat Makefile"
cat "$scratch/Makefile"
for file in "$scratch"/*; do  # what vesk wrote besides the makefile and its backup
  name=${file##*/}
  case $name in Makefile | Makefile.bak) continue ;; esac
  if [ -f "$file" ] && [ ! -e "$source_dir/$name" ]; then
    echo
    echo "\$ cat $name"
    cat "$file"
    [ -z "$(tail -c 1 "$file")" ] || echo  # a LINK.EXE response file has no last line end
  fi
done
exit "$status"
