#!/usr/bin/env bash
# Builds the C project beside this script with make and gcc, from a makefile
# that vesk writes from templates/Makefile.p (found through MAKEPATH), and
# checks that make then rebuilds exactly what the dependency section says:
#   tests/make-integration/run.sh VESK_BINARY
# Times are set with touch -d, so no step waits for the clock. Status 77
# (skipped) when make, gcc or nm is not installed.
set -u
for tool in make gcc nm; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
vesk=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d "${TMPDIR:-/tmp}/vesk-make.XXXXXX")
trap 'rm -rf "$root"' EXIT
cp -R "$here/project/." "$root/"
cd "$root" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Only the variables the run needs; the developer's INCLUDE or VESK would
# change what vesk writes.
run_vesk() {
  env -i PATH="$PATH" MAKEPATH="$here/templates" ${TMPDIR:+TMPDIR="$TMPDIR"} "$vesk" -s
}
run_make() {
  make -r >make.log 2>&1 || { fail "make failed:"; cat make.log; }
}
# Inputs get a time in the past, outputs a later one; the stamp has the
# outputs' time, so whatever make writes afterwards is newer than it.
now=$(date +%s)
settle() {
  touch -d "@$((now - 100))" ./*.c ./*.h inc/*.h Makefile
  touch -d "@$((now - 50))" ./*.o calc stamp
}
rebuilt() { find . -name '*.o' -newer stamp | sed 's|^\./||' | sort | tr '\n' ' '; }

# A fresh directory: the makefile comes from the template.
out=$(run_vesk)
status=$?
[ "$status" = 0 ] || fail "vesk ended with status $status"
[ "$out" = "vesk: creating Makefile from template $here/templates\\Makefile.p" ] ||
  fail "vesk printed: $out"
grep -qx 'SRCS     = calc.c main.c util.c' Makefile || fail "SRCS not generated"
grep -qx 'OBJS     = calc.o main.o util.o' Makefile || fail "OBJS not generated"
expected_section='###
calc.o: calc.h
main.o: calc.h util.h inc/config.h
util.o: util.h inc/config.h inc/version.h'
[ "$(sed -n '/^###$/,$p' Makefile)" = "$expected_section" ] ||
  { fail "dependency section differs:"; cat Makefile; }

run_make
[ "$(./calc 2>&1)" = "5 hello 1" ] || fail "the program printed: $(./calc 2>&1)"

# A second run changes nothing.
cp Makefile Makefile.first
out=$(run_vesk)
[ -z "$out" ] || fail "second run printed: $out"
cmp -s Makefile Makefile.first || { fail "second run changed the makefile:"; diff Makefile.first Makefile; }
rm Makefile.first

# Nothing touched: nothing rebuilt.
settle
make -r -q || fail "make -q finds something to rebuild when nothing changed"
run_make
[ -z "$(rebuilt)" ] || fail "nothing was touched, yet make rebuilt $(rebuilt)"

# A touched file rebuilds exactly the objects whose dependency lines name it
# (a source, its own object), and the program is linked again.
while read -r touched objects; do
  settle
  touch "$touched"
  run_make
  [ "$(rebuilt)" = "$objects " ] || fail "touching $touched rebuilt '$(rebuilt)', not '$objects '"
  [ calc -nt stamp ] || fail "touching $touched did not link the program again"
done <<'TABLE'
calc.h        calc.o main.o
util.h        main.o util.o
inc/config.h  main.o util.o
inc/version.h util.o
main.c        main.o
TABLE

# A new source: the next run lists it, and make builds it alone.
printf '#include "calc.h"\n\nint twice(int a) { return add(a, a); }\n' >extra.c
out=$(run_vesk)
[ -z "$out" ] || fail "run after the new source printed: $out"
grep -qx 'SRCS     = calc.c extra.c main.c util.c' Makefile || fail "extra.c not in SRCS"
grep -qx 'OBJS     = calc.o extra.o main.o util.o' Makefile || fail "extra.o not in OBJS"
grep -qx 'extra.o: calc.h' Makefile || fail "no dependency line for extra.o"
settle
run_make
[ "$(rebuilt)" = "extra.o " ] || fail "after adding extra.c make rebuilt '$(rebuilt)'"
nm calc | grep -qw twice || fail "extra.o is not linked into the program"
settle
touch calc.h
run_make
[ "$(rebuilt)" = "calc.o extra.o main.o " ] || fail "touching calc.h then rebuilt '$(rebuilt)'"

exit $failed
