#!/usr/bin/env bash
# Checks the tree comparison of tests/run_case.sh on small made-up cases, run
# by a stand-in binary that executes its one argument as a shell command:
#   tests/run_case_test.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-run-case-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cat >"$scratch/stand-in" <<'STANDIN'
#!/bin/bash
PATH=/usr/bin:/bin
eval "$1"
STANDIN
chmod +x "$scratch/stand-in"

failures=0
serial=0
# check EXPECTED-RESULT(pass|fail) DESCRIPTION COMMAND [FILE=CONTENT...]
# Makes a case whose run executes COMMAND; each FILE=CONTENT writes a file of
# the case directory (before/x, after/x, gone, setup...), and FILE@TARGET a
# symbolic link.
check() {
  local want=$1 what=$2 command=$3 entry dir
  shift 3
  serial=$((serial + 1))
  dir=$scratch/case$serial
  mkdir -p "$dir/before"
  printf '%s\n' "$command" >"$dir/args"
  for entry in "$@"; do
    if [[ $entry == *=* ]]; then
      mkdir -p "$(dirname "$dir/${entry%%=*}")"
      printf '%s' "${entry#*=}" >"$dir/${entry%%=*}"
    else
      mkdir -p "$(dirname "$dir/${entry%%@*}")"
      ln -s "${entry#*@}" "$dir/${entry%%@*}"
    fi
  done
  local got=fail
  bash "$here/run_case.sh" "$scratch/stand-in" "$dir" >"$dir.out" 2>&1 && got=pass
  if [ "$got" != "$want" ]; then
    echo "FAILED: $what: the case should $want, it did $got; run_case.sh said:"
    cat "$dir.out"
    failures=$((failures + 1))
  fi
}

check pass "a full after/ repeating unchanged files" 'echo new >m' \
  before/m=old before/keep=k after/m=$'new\n' after/keep=k
check pass "after/ with only the changed file" 'echo new >m' \
  before/m=old before/keep=k after/m=$'new\n'
check fail "a changed file missing from after/" 'echo new >m; echo x >keep' \
  before/m=old before/keep=k after/m=$'new\n'
check fail "a file of before/ removed" 'echo new >m; rm keep' \
  before/m=old before/keep=k after/m=$'new\n'
check fail "a new file in no list" 'echo new >m; : >extra' \
  before/m=old after/m=$'new\n'
check fail "a new empty directory" 'echo new >m; mkdir sub' \
  before/m=old after/m=$'new\n'
check fail "a link given a new target" 'ln -sfn other l' before/l@target
check fail "a link replaced by a file of the same bytes" 'rm l; echo t >l' \
  before/t=$'t\n' before/l@t
check pass "a link replaced by a file, not written through" 'rm l; echo b >l' \
  before/target=a before/l@target after/l=$'b\n'
check fail "after/ naming a file the run does not write" ':' \
  before/m=old after/m=new
check pass "no after/, nothing changed" ':' before/m=old
check fail "no after/, a file changed" 'echo x >m' before/m=old
check pass "unchecked-tree, a file changed" 'echo x >m; : >extra' \
  before/m=old unchecked-tree=
check pass "gone, the run removes the file" 'rm old' before/old=o before/keep=k \
  gone=$'old\n'
check fail "gone, the run leaves the file" ':' before/old=o gone=$'old\n'
check fail "gone naming a path before/ lacks" ':' before/m=o gone=$'missing\n'
check pass "files made by setup, left alone" ':' before/m=o \
  setup=$'for i in 1 2 3; do echo $i >f$i; done\n'
check fail "files made by setup, one removed" 'rm f2' before/m=o \
  setup=$'for i in 1 2 3; do echo $i >f$i; done\n'
check fail "files made by setup, one changed" 'echo x >f2' before/m=o \
  setup=$'for i in 1 2 3; do echo $i >f$i; done\n'

# --record writes what the run left instead of comparing; --word goes first
# (the stand-in runs its first argument, so the case's own is passed over).
record_check() {  # DESCRIPTION FILE EXPECTED-LINE [RUN_CASE OPTION...]
  local what=$1 file=$2 want=$3 dir=$scratch/recorded
  shift 3
  rm -rf "$dir" "$dir.record"
  mkdir -p "$dir/before" "$dir.record"
  echo keep >"$dir/before/kept"
  printf '%s\n' 'pwd; echo err >&2; echo x >new; chmod 600 kept; exit 3' >"$dir/args"
  serial=$((serial + 1))
  if ! bash "$here/run_case.sh" "$@" --record "$dir.record" "$scratch/stand-in" "$dir" \
      >"$dir.out" 2>&1; then
    echo "FAILED: $what: run_case.sh --record failed:"
    cat "$dir.out"
    failures=$((failures + 1))
  elif ! grep -qxF -- "$want" "$dir.record/$file"; then
    echo "FAILED: $what: $file holds:"
    cat "$dir.record/$file"
    failures=$((failures + 1))
  fi
}
record_check "recorded standard output, the tree as @ROOT@" stdout "@ROOT@"
record_check "recorded standard error" stderr "err"
record_check "recorded status, though no status file expects it" status 3
record_check "recorded tree" tree/new x
record_check "recorded listing with the modes as the run left them" listing $'./kept\tf\t600\t'
record_check "a word before the case's arguments" stdout "word" --word 'echo word'

echo "$serial checks, $failures failed"
[ "$failures" -eq 0 ]
