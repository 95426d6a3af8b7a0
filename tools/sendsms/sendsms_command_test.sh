#!/usr/bin/env bash
# talvo-sendsms run as a client runs it: every refusal exits non-zero with one
# line on standard error and leaves the outbox exactly as it was; accepted
# messages land in the outbox as complete files with no lock left behind.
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

long161=$(printf 'x%.0s' $(seq 161))
long160=$(printf 'y%.0s' $(seq 160))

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
    "|too many arguments|$sendsms -s $spool +4917 hello world"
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
    [ "$(cat "$outbox/$name")" = "$(printf "$expected")" ] ||
        fail "file $name holds '$(cat "$outbox/$name")', wanted '$expected'"
    [ ! -e "$outbox/$name.lock" ] || fail "lock left for $name"
}
accepted=(
    "\n+4917\nhello||$sendsms -s $spool +4917 hello"
    "\n4917\n$long160||$sendsms -c $work/good.ini 4917 $long160"
    "\n+4917\nfrom input|from input\n|$sendsms -s $spool +4917"
    "\n+4917\nfrom input|from input\r\n|$sendsms -s $spool +4917 -"
    "\n+4917\n-5||$sendsms -s $spool +4917 -5"
    "\n+49-170-1234567\nhello||$sendsms -s $spool +49-170-1234567 hello"
    "\n+4917\nGr\xfc\xdfe||$sendsms -s $spool +4917 Grüße"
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
# The older files were left alone throughout.
[ "$(printf '\n+222\nhalf')" = "$(cat "$outbox/ASDFGHJKLQ")" ] || fail "locked file changed"
[ -e "$outbox/ASDFGHJKLQ.lock" ] || fail "someone else's lock removed"

"$sendsms" --help | grep -q '^Usage: talvo-sendsms' || fail "--help"
"$sendsms" --version | grep -qE '^talvo-sendsms [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version"

[ "$failures" -eq 0 ] && echo "all talvo-sendsms command checks passed"
[ "$failures" -eq 0 ]
