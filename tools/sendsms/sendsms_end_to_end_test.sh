#!/usr/bin/env bash
# A message queued with talvo-sendsms is sent by the real daemon against the
# simulated modem: it leaves the outbox, lands in the sent folder with the
# modem's reference, and the modem received a PDU for the number and text.
# Usage: sendsms_end_to_end_test.sh BUILD_DIR
set -u
build=$1
work=$(mktemp -d /tmp/talvo-sendsms-e2e-XXXXXX)
modem_pid=
daemon_pid=
cleanup() {
    [ -n "$daemon_pid" ] && kill -TERM "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
    [ -n "$modem_pid" ] && kill -TERM "$modem_pid" 2>/dev/null && wait "$modem_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
die() {
    echo "FAIL: $*"
    for f in daemon.out modem.out modem/log spool/logs/smslog; do
        [ -f "$work/$f" ] && { echo "--- $f"; tail -n 40 "$work/$f"; }
    done
    exit 1
}
# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND every 0.2 s.
wait_for() {
    local limit=$(($1 * 5)) what=$2 i
    shift 2
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        sleep 0.2
    done
    die "timed out waiting for $what"
}

"$build/talvo-modemsim" run "$work/modem" --link "$work/tty" >"$work/modem.out" 2>&1 &
modem_pid=$!
wait_for 10 "the simulated modem" test -L "$work/tty"

cat >"$work/smsconf.ini" <<INI
[gsmDevice]
deviceFile = $work/tty
memorysize = 3
[phoneNumbers]
serviceCenter = +491710760000
phoneNumber = +491700000001
[directories]
spool = $work/spool
INI
"$build/talvo-smsd" "$work/smsconf.ini" >"$work/daemon.out" 2>&1 &
daemon_pid=$!
started() {
    kill -0 "$daemon_pid" 2>/dev/null || die "the daemon ended early"
    grep -q 'TALVO SMS SERVER \[STARTED\]' "$work/daemon.out"
}
wait_for 60 "the daemon's start banner" started

number=+4917012345678
text='Hello from talvo-sendsms'
name=$("$build/talvo-sendsms" -c "$work/smsconf.ini" "$number" "$text") || die "talvo-sendsms refused"
[[ $name =~ ^[A-Z]{10}$ ]] || die "talvo-sendsms printed '$name'"

sent=$work/spool/folders/sent/$name
wait_for 60 "the message in the sent folder" test -f "$sent"
wait_for 5 "the message to leave the outbox" test ! -e "$work/spool/folders/outbox/$name"
mapfile -t lines <"$sent"
[ "${#lines[@]}" -eq 9 ] || die "sent file has ${#lines[@]} lines"
[ "${lines[1]}" = "$number" ] || die "sent file recipient '${lines[1]}'"
[ "${lines[2]}" = "$text" ] || die "sent file text '${lines[2]}'"
[[ ${lines[3]} =~ ^[1-9][0-9]*$ ]] || die "sent file reference '${lines[3]}'"

pdu=$(sed -n 's/^PDU //p' "$work/modem/log" | tail -n 1)
[ -n "$pdu" ] || die "the modem received no PDU"
if /usr/bin/python3 -c 'import gammu' 2>/dev/null; then
    decoded=$(/usr/bin/python3 -c '
import binascii, sys, gammu
m = gammu.DecodePDU(binascii.unhexlify(sys.argv[1]), SMSC=True)
print(m["Number"]); print(m["Text"])' "$pdu") || die "PDU $pdu does not decode"
    [ "$decoded" = "$(printf '%s\n%s' "$number" "$text")" ] || die "PDU decodes to: $decoded"
fi

kill -TERM "$daemon_pid"
wait "$daemon_pid"
status=$?
daemon_pid=
[ "$status" -eq 0 ] || die "daemon ended with status $status after SIGTERM"
echo "queued $name was sent with reference ${lines[3]}"
