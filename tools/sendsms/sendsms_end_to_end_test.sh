#!/usr/bin/env bash
# A message queued with talvo-sendsms is sent by the real daemon against the
# simulated modem: it leaves the outbox, lands in the sent folder with the
# modem's reference, and the modem received a PDU for the number and text.
# Usage: sendsms_end_to_end_test.sh BUILD_DIR
set -u
build=$1
work=$(mktemp -d /tmp/talvo-sendsms-e2e-XXXXXX)
# shellcheck source=tools/sendsms/testing/daemon_and_modem.sh
source "$(dirname "$0")/testing/daemon_and_modem.sh"
start_daemon_and_modem "$build"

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
