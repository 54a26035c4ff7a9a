#!/usr/bin/env bash
# Checks the manual page against the built binary:
#   tests/man/check-man.sh VESK_BINARY MAN_PAGE
# - groff (and man, where it is installed) renders the page without a warning;
# - the page has the sections a manual page is read for;
# - every option of the help text, and of the usage line, is an item of
#   OPTIONS, spelt as the help text spells it (-S[nn], -Dident); so is every
#   option that only --help lists (-r and the long options), and the page
#   describes the DEPMODE macro that --help names;
# - -? ends with status 8 and --help with status 0, and --help begins with
#   the text of -?.
# Status 77 (skipped) when groff is not installed.
set -u
binary=$1
page=$2
command -v groff >/dev/null || { echo "groff is not installed"; exit 77; }
failed=0
fail() { echo "$*"; failed=1; }

warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns about $page:"$'\n'"$warnings"
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $page:"$'\n'"$warnings"
fi

rendered=$(LC_ALL=C groff -man -Tascii -P-c -P-b -P-u "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" <<<"$rendered" || fail "no section $section"
done
options_section=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$rendered")

short_help=$("$binary" '-?')
status=$?
[ "$status" = 8 ] || fail "vesk -? ended with status $status, not 8"
help=$("$binary" --help)
status=$?
[ "$status" = 0 ] || fail "vesk --help ended with status $status, not 0"
[ "${help:0:${#short_help}}" = "$short_help" ] || fail "vesk --help does not begin with the text of -?"
grep -q '^     DEPMODE=' <<<"$help" || fail "vesk --help has no line for DEPMODE"
grep -q '^       DEPMODE' <<<"$rendered" || fail "the page has no item for DEPMODE"

# An item's tag starts a line of its own, indented as every tag is.
has_item() {  # extended regular expression of the tag
  grep -qE "^       $1" <<<"$options_section"
}
quote() { sed 's/[][?.*+^$\\]/\\&/g' <<<"$1"; }

# The help lines of options read "     -c :  ...", "     -S[nn] Split ..." or
# "     --help :  ...".
words=$(sed -n 's/^     \(-[^ ]*\) .*/\1/p' <<<"$help")
[ "$(wc -l <<<"$words")" -ge 17 ] || fail "too few options found in the help text:"$'\n'"$help"
while IFS= read -r word; do
  has_item "$(quote "$word")( |$)" || fail "the help text's option $word has no item in OPTIONS"
done <<<"$words"

usage_letters=$(sed -n 's/^usage: vesk \[-\([^]]*\)\].*/\1/p' <<<"$help" | head -1)
[ -n "$usage_letters" ] || fail "no usage line in the help text"
while IFS= read -r letter; do
  has_item "$(quote "-$letter")([ [a-z]|$)" || fail "option -$letter has no item in OPTIONS"
done < <(grep -o . <<<"$usage_letters")
exit $failed
