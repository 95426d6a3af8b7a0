#!/usr/bin/env bash
# Several recipients and the wishes of --flash, --validity and --no-report,
# from talvo-sendsms through the real daemon to the simulated modem: each
# recipient gets its own file and PDU, and python3-gammu (an independent
# decoder) reads the class and the validity period of each PDU; TP-SRR is
# bit 5 of the TPDU's first octet.
# Usage: sendsms_wishes_test.sh BUILD_DIR PYTHON (exit 77 without gammu)
set -u
build=$1
python=$2
"$python" -c 'import gammu' 2>/dev/null || { echo "python3-gammu missing: skipping"; exit 77; }
work=$(mktemp -d /tmp/talvo-sendsms-wishes-XXXXXX)
# shellcheck source=tools/sendsms/testing/daemon_and_modem.sh
source "$(dirname "$0")/testing/daemon_and_modem.sh"
start_daemon_and_modem "$build"

sendsms() { "$build/talvo-sendsms" -c "$work/smsconf.ini" "$@"; }
mapfile -t flashed < <(sendsms --flash --validity 1d --no-report +4917011111111 +4917022222222 \
    'Flash for two') || die "talvo-sendsms refused two recipients"
[ "${#flashed[@]}" -eq 2 ] || die "two recipients gave ${#flashed[@]} names: ${flashed[*]}"
kept=$(sendsms --validity 100m +4917033333333 'Kept a while') || die "talvo-sendsms refused --validity"

for name in "${flashed[@]}" "$kept"; do
    wait_for 60 "message $name in the sent folder" test -f "$work/spool/folders/sent/$name"
done
for name in "${flashed[@]}"; do
    tail -n 3 "$work/spool/folders/sent/$name" | tr '\n' '|' |
        grep -qx 'Flash: yes|Validity: 1d|Report: no|' ||
        die "sent file $name does not keep its wishes: $(cat "$work/spool/folders/sent/$name")"
done

# Each PDU as python3-gammu reads it: number, text, class, validity, and the
# TP-SRR bit of the TPDU's first octet.
decoded=$(sed -n 's/^PDU //p' "$work/modem/log" | "$python" -c '
import binascii, sys, gammu
for line in sys.stdin:
    pdu = binascii.unhexlify(line.strip())
    m = gammu.DecodePDU(pdu, SMSC=True)
    first = pdu[1 + pdu[0]]
    print(m["Number"], repr(m["Text"]), "class", m["Class"], "validity",
          m["SMSC"]["Validity"], "report", (first >> 5) & 1)
' | sort) || die "a PDU does not decode"
expected="+4917011111111 'Flash for two' class 0 validity 1440M report 0
+4917022222222 'Flash for two' class 0 validity 1440M report 0
+4917033333333 'Kept a while' class -1 validity 100M report 1"
[ "$decoded" = "$expected" ] || die "the PDUs decode to:
$decoded"

# A recipient that is no number queues nothing for the others.
before=$(ls "$work/spool/folders/outbox" "$work/spool/folders/sent" | wc -l)
if sendsms +4917044444444 hello world 2>"$work/refused"; then die "an unquoted text was queued"; fi
grep -q "invalid number 'hello'" "$work/refused" || die "refusal: $(cat "$work/refused")"
[ "$(ls "$work/spool/folders/outbox" "$work/spool/folders/sent" | wc -l)" -eq "$before" ] ||
    die "a refused command left files"
echo "queued ${flashed[*]} $kept; PDUs: $decoded"
