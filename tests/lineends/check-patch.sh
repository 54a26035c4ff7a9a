#!/usr/bin/env bash
# The diff that --check prints for files with CR LF line ends is a patch:
# applied with patch -p0 in the project, it gives byte for byte what a run
# writes there, carriage returns and a last line without a line end included.
#   tests/lineends/check-patch.sh VESK_BINARY
# Status 77 (skipped) when patch is not installed.
set -u
command -v patch >/dev/null || { echo "patch is not installed"; exit 77; }
vesk=$(realpath "$1")
root=$(mktemp -d "${TMPDIR:-/tmp}/vesk-lineends.XXXXXX")
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
run_vesk() { env -i TMPDIR="$root" "$vesk" "$@"; }

# Each tree: a function that makes it in the current directory, then the
# files a run rewrites there.
crlf_makefile_and_response_file() {
  printf 'CC = cl\r\nRESPFILE = link.rsp\r\nPROGRAM = prog.exe\r\nSRCS = old.c\nOBJS = old.obj\r\n' >Makefile
  printf '\r\nprog.exe: $(OBJS)\r\n\tlink @link.rsp\r\n###\r\nold.obj: gone.h' >>Makefile
  printf 'old.obj\r\nold.exe\r\n\r\n' >link.rsp
  printf '#include "defs.h"\n' >main.c
  printf '#define N 1\n' >defs.h
}
lf_makefile_with_crlf_lines() {
  printf 'SRCS = old.c\nOBJS = old.obj\r\nHDRS = \\\r\n\tdefs.h\r\n###\r\n' >Makefile
  printf '#include "defs.h"\r\n' >main.c
  printf '#define N 1\r\n' >defs.h
}

for tree in crlf_makefile_and_response_file lf_makefile_with_crlf_lines; do
  mkdir "$root/$tree" "$root/$tree.run"
  (cd "$root/$tree" && "$tree")
  cp -a "$root/$tree/." "$root/$tree.run/"
  (cd "$root/$tree.run" && run_vesk >/dev/null) || fail "$tree: the run failed"
  (cd "$root/$tree" && run_vesk --check >"$root/$tree.patch")
  status=$?
  [ "$status" = 1 ] || fail "$tree: --check ended with $status, not 1"
  (cd "$root/$tree" && patch -s -p0 <"$root/$tree.patch") || fail "$tree: patch -p0 failed"
  for file in Makefile link.rsp; do
    [ -e "$root/$tree.run/$file" ] || continue
    cmp -s "$root/$tree/$file" "$root/$tree.run/$file" ||
      fail "$tree: $file patched differs from $file written by the run"
  done
  # The patch carried carriage returns: the CR LF files kept them.
  if [ "$tree" = crlf_makefile_and_response_file ]; then
    for file in Makefile link.rsp; do
      ! grep -qv $'\r$' "$root/$tree/$file" || fail "$tree: $file has a line without CR LF"
    done
  fi
  (cd "$root/$tree" && run_vesk --check >"$root/$tree.again")
  status=$?
  [ "$status" = 0 ] && [ ! -s "$root/$tree.again" ] ||
    fail "$tree: --check after the patch ended with $status and printed $(wc -c <"$root/$tree.again") bytes"
done
exit $failed
