#!/usr/bin/env bash
# talvo-sendsms run as a client runs it: every refusal exits non-zero with one
# line on standard error and leaves the outbox exactly as it was; accepted
# messages land in the outbox as complete files with no lock left behind, in
# the Latin-1 or the UTF-8 form; --count prints the parts a text needs.
# Usage: sendsms_command_test.sh BUILD_DIR
set -u
build=$1
sendsms=$build/talvo-sendsms
[ -x "$sendsms" ] || { echo "FAIL: $sendsms is not built"; exit 1; }
work=$(mktemp -d /tmp/talvo-sendsms-cmd-XXXXXX)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

spool=$work/spool
outbox=$spool/folders/outbox
mkdir -p "$outbox" "$work/readonly/folders/outbox" "$work/nooutbox/folders"
chmod 755 "$work"
chmod 555 "$work/readonly/folders/outbox"
: >"$work/fileoutbox"
mkdir -p "$work/fileoutbox-spool/folders" && : >"$work/fileoutbox-spool/folders/outbox"
printf '[directories]\nspool = %s\n' "$spool" >"$work/good.ini"
printf '[directories]\nspool = %s\n' "$work/nowhere" >"$work/nowhere.ini"
printf '[directories]\nspool = %s\n[messages]\ncharset = UTF-8\nmaxParts = 1\n' "$spool" >"$work/utf8.ini"
printf '[directories]\nspool = %s\n[messages]\ncharset = utf8\n' "$spool" >"$work/badcharset.ini"
# Files already waiting in the outbox, one of them still being written.
printf '\n+111\nolder message\n' >"$outbox/QWERTYUIOP"
: >"$outbox/ASDFGHJKLQ.lock"
printf '\n+222\nhalf' >"$outbox/ASDFGHJKLQ"

snapshot() { (cd "$outbox" && for f in $(ls -A | sort); do echo "$f $(md5sum <"$f")"; done); }

# The read-only outbox must refuse even when the tests run as root, so the
# command then runs as an ordinary user.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$work/bin" && cp "$sendsms" "$work/bin/" && chmod 755 "$work/bin" "$work/bin/talvo-sendsms"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups "$work/bin/talvo-sendsms")
else
    as_user=("$sendsms")
fi

# repeat TEXT COUNT
repeat() { local i out=; for ((i = 0; i < $2; i++)); do out+=$1; done; printf '%s' "$out"; }
long161=$(repeat x 161)
long160=$(repeat y 160)
# Part counts by 3GPP TS 23.038/23.040 (python3-gammu's EncodeSMS agrees):
# one SMS holds 160 septets or 70 UTF-16 units, a part of a longer one 153
# septets or 67 units; an escape pair (the euro sign) or a surrogate pair (an
# emoji) is never split between parts.
a306=$(repeat a 306)  # two full 7-bit parts
a307=$(repeat a 307)  # three parts
# 152 + 2 + 152 = 306 septets, but the euro sign does not fit after the first
# 152: parts of 152, 153 and 1 septets.
euro_across=$(repeat a 152)€$(repeat b 152)
cyrillic70=$(repeat Ж 70)
cyrillic71=$(repeat Ж 71)
# 66 + 2 + 66 = 134 units, but the emoji starts the second part: 66, 67, 1.
emoji_across=$(repeat x 66)😀$(repeat y 66)
# 32765 line feeds take 215 parts and two bytes each once escaped: with the
# other lines, 65538 bytes, more than the daemon reads of a UTF-8 file.
feeds=$(repeat '\n' 32766)  # a printf format; one line end is dropped from input
# 32764 line feeds make a file of exactly 65536 bytes; the nine lines and
# "Flash: yes" of --flash add 22.
feeds_at_limit=$(repeat '\n' 32765)

# Refusals: stdin | expected text on stderr | command and arguments.
refusals=(
    "|invalid number|$sendsms -s $spool 12a hello"
    "|invalid number|$sendsms -s $spool +49_170 hello"
    "|invalid number|$sendsms -s $spool + hello"
    "|invalid number|$sendsms -s $spool ++4917 hello"
    "|invalid number|$sendsms -s $spool +49-O17O-1234567 hello"
    "|more than 20 digits|$sendsms -s $spool 123456789012345678901 hello"
    "|161 characters|$sendsms -s $spool +4917 $long161"
    "${long161}|161 characters|$sendsms -s $spool +4917"
    "two\nlines|line feed|$sendsms -s $spool +4917 -"
    "|U+20AC|$sendsms -s $spool +4917 10€"
    "a\rb|control character 0x0D (carriage return)|$sendsms -s $spool +4917 -"
    "\033[2Jcleared|control character 0x1B (escape)|$sendsms -s $spool +4917"
    "col\tumn|control character 0x09 (tab)|$sendsms -s $spool +4917 -"
    "del\x7f|control character 0x7F|$sendsms -s $spool +4917 -"
    "caf\xe9|not valid UTF-8|$sendsms -s $spool +4917 -"
    "|folders/outbox: No such file|$sendsms -s $work/nowhere +4917 hello"
    "|folders/outbox: No such file|$sendsms -c $work/nowhere.ini +4917 hello"
    "|folders/outbox: No such file|$sendsms -s $work/nooutbox +4917 hello"
    "|not a directory|$sendsms -s $work/fileoutbox-spool +4917 hello"
    "|cannot read settings file|$sendsms -c $work/missing.ini +4917 hello"
    "|not both|$sendsms -c $work/good.ini -s $spool +4917 hello"
    "|unknown option|$sendsms -x +4917 hello"
    "|no number|$sendsms -s $spool"
    "|invalid number 'hello': give an optional + followed by digits (a text of several words goes in quotes)|$sendsms -s $spool +4917 hello world"
    "|invalid number '+49x'|$sendsms -s $spool +4917 +49x hello"
    "|--validity: validity \"64w\" is outside 1m to 63w|$sendsms -s $spool --validity 64w +4917 hello"
    "${feeds_at_limit}|the text makes a message file of 65558 bytes; the daemon reads at most 65536|$sendsms -s $spool --charset utf-8 --max-parts 255 --flash +4917"
    "|the text needs 3 parts, maxParts is 2|$sendsms -s $spool --charset utf-8 --max-parts 2 +4917 $a307"
    "|the text needs 3 parts, maxParts is 2|$sendsms -s $spool --charset utf-8 --max-parts 2 +4917 $euro_across"
    "|the text needs 3 parts, maxParts is 2|$sendsms -s $spool --charset utf-8 --max-parts 2 +4917 $emoji_across"
    "|the text needs 2 parts, maxParts is 1|$sendsms -c $work/utf8.ini +4917 $cyrillic71"
    "|the text needs 2 parts, maxParts is 1|$sendsms -c $work/utf8.ini +4917 $long161"
    "|the text needs 3 parts, maxParts is 2|$sendsms -c $work/utf8.ini --max-parts 2 +4917 $a307"
    "${feeds}|the text makes a message file of 65538 bytes; the daemon reads at most 65536|$sendsms -s $spool --charset utf-8 --max-parts 255 +4917"
    "caf\xe9|talvo-sendsms: the text is not valid UTF-8|$sendsms -s $spool --charset utf-8 +4917"
    "col\tumn|the text holds the control character 0x09 (tab), which a message cannot carry|$sendsms -s $spool --charset utf-8 +4917"
    "bell\a|the text holds the control character 0x07, which a message cannot carry|$sendsms -c $work/utf8.ini +4917"
    "|U+20AC|$sendsms -c $work/utf8.ini --charset latin1 +4917 10€"
    "|--charset must be latin1 or utf-8, not \"utf8\"|$sendsms -s $spool --charset utf8 +4917 hello"
    "|--max-parts must be a number from 1 to 255, not \"0\"|$sendsms -s $spool --max-parts 0 +4917 hello"
    "|Setting charset in group messages must be latin1 or utf-8, not \"utf8\"|$sendsms -c $work/badcharset.ini +4917 hello"
    "|--count takes no other option, only the text|$sendsms --count -s $spool hello"
    "caf\xe9|talvo-sendsms: the text is not valid UTF-8|$sendsms --count -"
    "|not writable|${as_user[*]} -s $work/readonly +4917 hello"
)
before=$(snapshot)
for case in "${refusals[@]}"; do
    input=${case%%|*}
    rest=${case#*|}
    expected=${rest%%|*}
    command=${rest#*|}
    # shellcheck disable=SC2086 # the command is split into words on purpose
    printf "$input" | $command >"$work/out" 2>"$work/err"
    status=$?
    label="${command#"$sendsms "}"
    [ "$status" -ne 0 ] || fail "accepted: $label"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line on stderr: $label: $(cat "$work/err")"
    grep -qF -- "$expected" "$work/err" || fail "no '$expected' in stderr: $label: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "printed something: $label"
    [ "$(snapshot)" = "$before" ] || fail "outbox changed: $label"
    [ -z "$(ls -A "$work/readonly/folders/outbox")" ] || fail "read-only outbox written: $label"
done

# Accepted: expected file text | stdin | command and arguments.
check_queued() {
    local expected=$1 name
    name=$(cat "$work/out")
    [[ $name =~ ^[A-Z]{10}$ ]] || { fail "printed '$name', not a file name"; return; }
    [ -f "$outbox/$name" ] || { fail "no outbox file $name"; return; }
    # shellcheck disable=SC2059 # the expected text is a printf format
    printf "$expected" | cmp -s - "$outbox/$name" ||
        fail "file $name holds '$(od -c "$outbox/$name" | head -3)', wanted '$expected'"
    [ ! -e "$outbox/$name.lock" ] || fail "lock left for $name"
}
accepted=(
    "\n+4917\nhello\n||$sendsms -s $spool +4917 hello"
    "\n4917\n$long160\n||$sendsms -c $work/good.ini 4917 $long160"
    "\n+4917\nfrom input\n|from input\n|$sendsms -s $spool +4917"
    "\n+4917\nfrom input\n|from input\r\n|$sendsms -s $spool +4917 -"
    "\n+4917\n-5\n||$sendsms -s $spool +4917 -5"
    "\n+49-170-1234567\nhello\n||$sendsms -s $spool +49-170-1234567 hello"
    "\n+4917\nGr\xfc\xdfe\n||$sendsms -s $spool +4917 Grüße"
    # UTF-8 mode: the text as given, line breaks and backslashes escaped.
    "\n+4917\nПривет😀\n||$sendsms -s $spool --charset utf-8 +4917 Привет😀"
    "\n+4917\n10€\n||$sendsms -c $work/utf8.ini +4917 10€"
    '\n+4917\nline one\\nline two\\r\\nC:\\\\tmp\n|line one\nline two\r\nC:\\tmp\n|'"$sendsms -c $work/utf8.ini +4917"
    "\n+4917\n$a306\n||$sendsms -s $spool --charset UTF-8 --max-parts 2 +4917 $a306"
    "\n+4917\n$cyrillic70\n||$sendsms -c $work/utf8.ini +4917 $cyrillic70"
    # --charset latin1 turns a UTF-8 settings file back to Latin-1 files.
    "\n+4917\nGr\xfc\xdfe\n||$sendsms -c $work/utf8.ini --charset latin1 +4917 Grüße"
)
for case in "${accepted[@]}"; do
    expected=${case%%|*}
    rest=${case#*|}
    input=${rest%%|*}
    command=${rest#*|}
    # shellcheck disable=SC2086
    printf "$input" | $command >"$work/out" 2>"$work/err" || fail "refused: $command: $(cat "$work/err")"
    check_queued "$expected"
done
# Several recipients: a file each, names in their order, the wish lines
# after lines 4 to 9 (the tries line empty).
"$sendsms" -s $spool --flash --validity 90m --no-report -- +4917 +4918 "-hi" >"$work/out" 2>"$work/err" ||
    fail "two recipients refused: $(cat "$work/err")"
mapfile -t names <"$work/out"
[ "${#names[@]}" -eq 2 ] || fail "two recipients printed: $(cat "$work/out")"
for i in 0 1; do
    number=+491$((7 + i))
    printf '\n%s\n-hi\n0\n\n\n-1\n0\n0\nFlash: yes\nValidity: 90m\nReport: no\n' "$number" |
        cmp -s - "$outbox/${names[$i]}" || fail "file for $number: $(cat "$outbox/${names[$i]}")"
    [ ! -e "$outbox/${names[$i]}.lock" ] || fail "lock left for ${names[$i]}"
done

# The older files were left alone throughout.
[ "$(printf '\n+222\nhalf')" = "$(cat "$outbox/ASDFGHJKLQ")" ] || fail "locked file changed"
[ -e "$outbox/ASDFGHJKLQ.lock" ] || fail "someone else's lock removed"

# --count: text | stdin | expected line. Nothing is queued.
counts=(
    "$long160||GSM 7-bit, 1 part"
    "$long161||GSM 7-bit, 2 parts"
    "$euro_across||GSM 7-bit, 3 parts"
    "$cyrillic70||UCS-2, 1 part"
    "$cyrillic71||UCS-2, 2 parts"
    "$emoji_across||UCS-2, 3 parts"
    "Hi😀||UCS-2, 1 part"
    "-|two\nlines\n|GSM 7-bit, 1 part"
    "-|$(repeat '{' 81)\n|GSM 7-bit, 2 parts"
)
before=$(snapshot)
for case in "${counts[@]}"; do
    text=${case%%|*}
    rest=${case#*|}
    input=${rest%%|*}
    expected=${rest#*|}
    # shellcheck disable=SC2059
    printf "$input" | "$sendsms" --count "$text" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 0 ] || fail "--count ${text:0:20}...: status $status: $(cat "$work/err")"
    [ "$(cat "$work/out")" = "$expected" ] ||
        fail "--count ${text:0:20}...: printed '$(cat "$work/out")', wanted '$expected'"
    [ ! -s "$work/err" ] || fail "--count ${text:0:20}...: wrote to stderr"
done
[ "$(snapshot)" = "$before" ] || fail "--count changed the outbox"

"$sendsms" --help | grep -q '^Usage: talvo-sendsms' || fail "--help"
"$sendsms" --version | grep -qE '^talvo-sendsms [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version"

[ "$failures" -eq 0 ] && echo "all talvo-sendsms command checks passed"
[ "$failures" -eq 0 ]
