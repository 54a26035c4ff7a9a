#!/usr/bin/env bash
# Runs the end-to-end cases of tests/cases/ against the cross-built Windows
# binary under wine:
#   tests/windows/run-cases-under-wine.sh VESK_EXE
# Each case runs through tests/run_case.sh with a stand-in binary that starts
# VESK_EXE under wine with exactly the case's environment (launch.cc). A file
# with nothing to go by (the default makefile, a makefile of one unterminated
# line) takes the host's line end, "\r\n" on Windows; so in a tree that held
# no carriage return before the run, the stand-in takes the line ends of the
# files written during the run back to "\n", and the tree compares as on
# POSIX (files the run leaves alone keep their bytes, as run_case.sh checks).
# A tree with carriage returns is compared as written: there every file the
# run writes has a line end to go by, the same on every host. Cases listed in
# posix-only-cases beside this script are skipped, each with its reason.
# Needs wine64 (or wine) and x86_64-w64-mingw32-g++.
set -euo pipefail
exe=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-wine.XXXXXX")
# Every wine call, the stand-in's too, finds the one server of the prefix
# through TMPDIR, where the server keeps its socket.
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all TMPDIR=$scratch
# The server for this prefix alone is stopped, and waited for before its
# prefix is removed.
finish() {
  local status=$?
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$scratch"
  exit "$status"
}
trap finish EXIT

x86_64-w64-mingw32-g++ -std=c++20 -O2 -static "$here/launch.cc" -o "$scratch/launch.exe"
"$wine" wineboot --init >/dev/null 2>&1

cat >"$scratch/vesk" <<WRAPPER
#!/usr/bin/env bash
# The environment is the case's, less what bash adds to it.
env_file=\$(mktemp "$scratch/env.XXXXXX")
stamp=\$(mktemp "$scratch/stamp.XXXXXX")
env -u PWD -u SHLVL -u _ -u OLDPWD -0 >"\$env_file"
root=\$PWD
while [ "\$root" != / ] && [[ \$(basename "\$root") != vesk-case.* ]]; do
  root=\$(dirname "\$root")
done
held_cr=0
if [ "\$root" != / ] && grep -rq -D skip \$'\\r' "\$root" 2>/dev/null; then
  held_cr=1
fi
exe='$exe'
WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all TMPDIR='$scratch' \\
  '$wine' '$scratch/launch.exe' "\$env_file" "Z:\${exe//\\//\\\\}" "\$@"
status=\$?
if [ "\$root" != / ] && [ \$held_cr = 0 ]; then
  find "\$root" -type f -newer "\$stamp" -print0 | xargs -0 -r sed -i 's/\r\$//'
fi
rm -f "\$env_file" "\$stamp"
exit \$status
WRAPPER
chmod +x "$scratch/vesk"

skipped=()
if [ -f "$here/posix-only-cases" ]; then
  while read -r name _; do
    [ -n "$name" ] && [ "${name:0:1}" != "#" ] && skipped+=("$name")
  done <"$here/posix-only-cases"
fi
cases=()
for case_dir in "$repo"/tests/cases/*/; do
  name=$(basename "$case_dir")
  if [[ " ${skipped[*]-} " == *" $name "* ]]; then
    echo "skipped (POSIX only): $name"
  else
    cases+=("${case_dir%/}")
  fi
done
if [ ${#cases[@]} -eq 0 ]; then
  echo "no cases to run"
  exit 0
fi

mkdir "$scratch/results"
run_one() {  # case_dir
  local name
  name=$(basename "$1")
  if bash "$repo/tests/run_case.sh" "$scratch/vesk" "$1" >"$scratch/results/$name" 2>&1
  then rm -f "$scratch/results/$name"
  fi
}
export -f run_one
export scratch repo
printf '%s\0' "${cases[@]}" | xargs -0 -n1 -P"$(nproc)" bash -c 'run_one "$0"'

failed=0
for result in "$scratch"/results/*; do
  [ -e "$result" ] || continue
  echo "--- case $(basename "$result") failed under wine:"
  cat "$result"
  failed=1
done
echo "$(( ${#cases[@]} - $(ls "$scratch/results" | wc -l) )) of ${#cases[@]} cases passed under wine"
exit $failed
