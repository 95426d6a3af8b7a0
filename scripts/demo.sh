#!/usr/bin/env bash
# Shows the gateway at work without any hardware: builds the project, starts
# the simulated modem and the daemon on a settings file and spool tree in a
# fresh temporary directory, sends one message out with talvo-sendsms and
# lets one message come in through the simulated SIM, then shows both
# message files and the event log and stops everything again. In UTF-8 mode
# (the default, as the shipped settings have it) a long Russian text with an
# emoji goes out in parts and a long Greek one comes in, its parts out of
# order, and is joined. The daemon reads the SIM as the modem announces each
# message (readMode notify), runs a hook for each message sent and received,
# and talvo-smsd --status shows its figures at the end. The simulated modem
# behaves as one fresh from power-on: its SIM is busy for a few seconds and
# then asks for the PIN, which the daemon enters from its settings; the
# status shows the SIM state, the network registration, signal and operator.
# The modem keeps messages in its own memory too (store ME, numbered from 0),
# its SIM still holds an old outgoing message of a previous owner (left
# alone), the network refuses one recipient for good (the message goes to
# the deleted folder with the refusal's code and meaning), and messages go
# through the SIM's own service centre (an empty serviceCenter). The
# journal's line of each message, with its fields, is shown too. The
# simulated network reports the delivery of every message (auto-report);
# the daemon matches each report to its sent message (reportWindow), and
# talvo-sendsms --wait returns once its message is reported delivered.
#
# Usage: scripts/demo.sh [--keep] [--latin1]
#   --keep     leave the daemon and the simulated modem running afterwards and
#              say where the spool is, to try it out by hand
#   --latin1   run with charset = latin1, the built-in default
set -euo pipefail
cd "$(dirname "$0")/.."

keep=no
charset=utf-8
for argument in "$@"; do
    case $argument in
    --keep) keep=yes ;;
    --latin1) charset=latin1 ;;
    -h | --help)
        sed -n '2,25s/^# \{0,1\}//p' "$0"
        exit 0
        ;;
    *)
        echo "usage: scripts/demo.sh [--keep] [--latin1]" >&2
        exit 2
        ;;
    esac
done

source scripts/deps.sh
ensure_packages cmake g++ make libgtest-dev

echo "== Building (a few minutes the first time)"
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
build=$PWD/build

work=$(mktemp -d /tmp/talvo-demo-XXXXXX)
spool=$work/spool
modem=$work/modem
settings=$work/smsconf.ini
modem_pid=
daemon_pid=

stop_all() {
    if [ -n "$daemon_pid" ] && kill -0 "$daemon_pid" 2>/dev/null; then
        kill -TERM "$daemon_pid"
        wait "$daemon_pid" 2>/dev/null || true
    fi
    if [ -n "$modem_pid" ] && kill -0 "$modem_pid" 2>/dev/null; then
        kill -TERM "$modem_pid"
        wait "$modem_pid" 2>/dev/null || true
    fi
}
give_up() {
    echo
    echo "DEMO FAILED: $*" >&2
    for f in daemon.out modemsim.out spool/logs/smslog; do
        if [ -f "$work/$f" ]; then
            echo "--- $work/$f (last lines)" >&2
            tail -n 25 "$work/$f" | tr -d '\r' >&2
        fi
    done
    stop_all
    echo "The files are kept in $work" >&2
    exit 1
}
trap 'give_up "interrupted"' INT TERM

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every 0.2 s until it succeeds.
wait_for() {
    local tries=$(($1 * 5)) what=$2 i
    shift 2
    for ((i = 0; i < tries; i++)); do
        "$@" && return 0
        sleep 0.2
    done
    give_up "no $what after $((tries / 5)) seconds"
}

refused_number=+4915199999999
echo "== Starting the simulated modem (its SIM is busy for 3 s after power-on and wants the PIN 1234;"
echo "   it has a phone memory ME numbered from 0; the network refuses $refused_number for good)"
"$build/talvo-modemsim" run "$modem" --link "$work/modem.tty" --set sim-busy=3 --set pin=1234 \
    --set creg=1 --set csq=22,99 --set "operator=Demo Net" --set me-slots=10 --set me-base=0 \
    --set "refuse-to=$refused_number" --set refuse-error=1 \
    --set auto-report=delivered --set auto-report-delay=1000 >"$work/modemsim.out" 2>&1 &
modem_pid=$!
wait_for 10 "modem device" test -L "$work/modem.tty"
echo "   device $(readlink "$work/modem.tty"), linked as $work/modem.tty"
# An SMS-SUBMIT ("hellohello" to +46708251358) that a previous owner of the
# SIM sent: stored with status 3, stored sent.
"$build/talvo-modemsim" pdu "$modem" 0011000B916407281553F80000AA0AE8329BFD4697D9EC37 4 --stat 3 >/dev/null ||
    give_up "talvo-modemsim could not store the old outgoing message"
echo "   SIM slot 4 holds an old outgoing message (stored sent) of the SIM's previous owner"

# A hook that notes each event it is run for, as an operator's script would
# hand the message on.
cat >"$work/on-event.sh" <<'HOOK'
#!/bin/sh
echo "$TALVO_EVENT from/to $TALVO_NUMBER: $1" >>"$(dirname "$0")/hooks.log"
HOOK
chmod +x "$work/on-event.sh"

cat >"$settings" <<INI
[gsmDevice]
deviceFile = $work/modem.tty
speed = 19200
memorysize = 5
readMode = notify
pin = 1234
reportWindow = 48

[phoneNumbers]
serviceCenter =
phoneNumber = +491701234567

[directories]
spool = $spool

[messages]
charset = $charset

[hooks]
received = $work/on-event.sh
sent = $work/on-event.sh
delivered = $work/on-event.sh
INI

echo "== Starting talvo-smsd $settings (connecting takes a few seconds)"
# As under systemd: the journal lines go to standard error, kept apart here.
JOURNAL_STREAM=demo "$build/talvo-smsd" "$settings" >"$work/daemon.out" 2>"$work/journal.out" &
daemon_pid=$!
daemon_started() {
    kill -0 "$daemon_pid" 2>/dev/null || give_up "talvo-smsd ended early"
    grep -q 'TALVO SMS SERVER \[STARTED\]' "$work/daemon.out"
}
wait_for 60 "start banner from talvo-smsd" daemon_started
tr -d '\r' <"$work/daemon.out" | sed 's/^/   /'

echo "== Queueing an outgoing message with talvo-sendsms"
name=$("$build/talvo-sendsms" -c "$settings" +4915112345678 "Hello from the Talvo SMS gateway demo") ||
    give_up "talvo-sendsms refused the message"
echo "   queued as $spool/folders/outbox/$name"

echo "== Queueing a message with talvo-sendsms --wait (it waits for the delivery report)"
"$build/talvo-sendsms" -c "$settings" --wait=60 +4915187654321 "Did this one arrive?" \
    >"$work/wait.out" 2>&1 &
wait_pid=$!

echo "== Queueing a message to $refused_number, a number the network refuses for good"
refused_name=$("$build/talvo-sendsms" -c "$settings" "$refused_number" "This one cannot be delivered") ||
    give_up "talvo-sendsms refused the message"
echo "   queued as $spool/folders/outbox/$refused_name"

echo "== A message arrives on the simulated SIM"
slot=$("$build/talvo-modemsim" deliver "$modem" +4917098765432 "Hi gateway, this is an incoming message") ||
    give_up "talvo-modemsim could not store the message"
echo "   stored in SIM slot $slot"
echo "== A message arrives in the modem's own memory"
me_slot=$("$build/talvo-modemsim" deliver "$modem" +4917055555555 "Kept in the phone memory" --store ME) ||
    give_up "talvo-modemsim could not store the message in ME"
echo "   stored in ME slot $me_slot, announced as +CMTI: \"ME\",$me_slot"

long_out="Привет из шлюза Talvo! Это длинное сообщение: оно не помещается в одну SMS, поэтому уходит несколькими частями, а получатель видит его целиком. 😀"
long_in="Καλημέρα από το δίκτυο! Αυτό το μήνυμα είναι πολύ μεγάλο για ένα μόνο SMS, γι' αυτό έρχεται σε τρία κομμάτια, με λάθος σειρά, και η πύλη τα ενώνει."
long_name=
if [ "$charset" = utf-8 ]; then
    echo "== Queueing a long Russian text ($("$build/talvo-sendsms" --count "$long_out"))"
    long_name=$("$build/talvo-sendsms" -c "$settings" +4915112345678 "$long_out") ||
        give_up "talvo-sendsms refused the long message"
    echo "   queued as $spool/folders/outbox/$long_name"
    echo "== A long Greek text arrives in three parts, the third first"
    "$build/talvo-modemsim" deliver "$modem" +306912345678 "$long_in" --parts 3,1 --ref 77 |
        sed 's/^/   part stored in SIM slot /' || give_up "talvo-modemsim could not store the parts"
    sleep 2
    "$build/talvo-modemsim" deliver "$modem" +306912345678 "$long_in" --parts 2 --ref 77 |
        sed 's/^/   part stored in SIM slot /' || give_up "talvo-modemsim could not store the part"
fi

# Prints a message file with the name of each of its nine lines.
show_message() {
    local labels=(sender recipient text reference "time stamp" "tries left" "PDU type" status "header flag")
    local i=0 line
    while IFS= read -r line; do
        printf '   %-12s %s\n' "${labels[i]:-?}:" "$line"
        i=$((i + 1))
    done <"$1"
}

# inbox_file SENDER: sets `received` to a complete inbox file from SENDER
# (its first line).
inbox_file() {
    local f
    for f in "$spool"/folders/inbox/*; do
        case $f in *.lock | *'*') continue ;; esac
        [ -e "$f.lock" ] && continue
        [ "$(head -n 1 "$f")" = "$1" ] || continue
        received=$f
        return 0
    done
    return 1
}
received=
echo "== Waiting for the daemon's next passes"
wait_for 60 "file in the sent folder" test -f "$spool/folders/sent/$name"
wait_for 60 "file in the inbox" inbox_file +4917098765432

echo
echo "== Sent: $spool/folders/sent/$name"
show_message "$spool/folders/sent/$name"
echo
echo "== Received: $received"
show_message "$received"
echo
wait_for 60 "message from the phone memory in the inbox" inbox_file +4917055555555
echo "== Received from the modem's memory (ME slot $me_slot, freed there): $received"
show_message "$received"
echo
wait_for 60 "refused message in the deleted folder" test -f "$spool/folders/deleted/$refused_name"
echo "== Refused for good, not tried again: $spool/folders/deleted/$refused_name (last line: why)"
tail -n 1 "$spool/folders/deleted/$refused_name" | sed 's/^/   /'
echo "== Sent through the SIM's own service centre: the submitted PDUs begin with 00"
grep '^PDU ' "$modem/log" | head -n 1 | cut -c1-60 | sed 's/^/   /'
echo "== The SIM's old outgoing message is left in slot 4:"
sed 's/^/   /' "$modem/sim/4"
echo
if [ -n "$long_name" ]; then
    wait_for 60 "long message in the sent folder" test -f "$spool/folders/sent/$long_name"
    echo "== Sent in parts: $spool/folders/sent/$long_name (line 4: each part's reference)"
    show_message "$spool/folders/sent/$long_name"
    echo "   the simulated modem accepted:"
    grep '^ACCEPTED .*part=' "$modem/log" | cut -c1-110 | sed 's/^/     /'
    echo
    wait_for 60 "joined message in the inbox" inbox_file +306912345678
    echo "== Received in three parts and joined: $received"
    show_message "$received"
    echo
fi
wait_status=0
wait "$wait_pid" || wait_status=$?
echo "== talvo-sendsms --wait printed (exit status $wait_status: 0 delivered, 1 failed, 3 time up):"
sed 's/^/   /' "$work/wait.out"
[ "$wait_status" -eq 0 ] || give_up "talvo-sendsms --wait ended with status $wait_status"
waited=$(awk 'END {print $1}' "$work/wait.out")
echo "== Its sent file with the delivery state the daemon added: $spool/folders/sent/$waited"
sed 's/^/   /' "$spool/folders/sent/$waited"
echo "== The matching report in the received folder names the sent file:"
grep -l "^Sent: .*/$waited\$" "$spool"/folders/received/* | head -n 1 | xargs sed 's/^/   /'
echo
echo "== Event log: $spool/logs/smslog"
tr -d '\r' <"$spool/logs/smslog"
echo
echo "== The hooks ran (each in a process of its own, the daemon did not wait):"
wait_for 30 "hook runs" test -s "$work/hooks.log"
sleep 1
sed 's/^/   /' "$work/hooks.log"
echo
echo "== The journal's line for each message (standard error under systemd; journalctl -u talvo-smsd)"
grep -E 'event=(sent|failed|received|delivered)' "$work/journal.out" | sed 's/^/   /'
echo
echo "== talvo-smsd --status $settings"
"$build/talvo-smsd" --status "$settings" | sed 's/^/   /' || true

if [ "$keep" = yes ]; then
    trap - INT TERM
    cat >"$work/stop.sh" <<STOP
#!/bin/sh
# Stops the demo's daemon and simulated modem.
kill -TERM $daemon_pid $modem_pid
STOP
    chmod +x "$work/stop.sh"
    cat <<EOF_KEEP

== The gateway keeps running (daemon pid $daemon_pid, modem pid $modem_pid)
Spool:     $spool
Settings:  $settings
Try:
  $build/talvo-sendsms -c $settings +4915112345678 "Another message"
  cd $spool/folders/outbox && touch BYHANDABCD.lock &&
    printf '\\n+4915112345678\\nWritten by hand\\n' >BYHANDABCD && rm BYHANDABCD.lock
  $build/talvo-modemsim deliver $modem +4917098765432 "Another incoming message"
  ls $spool/folders/*
  tail -f $spool/logs/smslog
Stop it with:
  sh $work/stop.sh
EOF_KEEP
    exit 0
fi

echo
echo "== Stopping talvo-smsd with SIGTERM"
kill -TERM "$daemon_pid"
status=0
wait "$daemon_pid" || status=$?
daemon_pid=
tr -d '\r' <"$work/daemon.out" | tail -n 3 | sed 's/^/   /'
[ "$status" -eq 0 ] || give_up "talvo-smsd ended with status $status"
stop_all
trap - INT TERM
rm -rf "$work"
if [ -n "$long_name" ]; then
    echo "== Demo finished: three messages sent (one in parts, one waited for until reported delivered), one refused, three received (one in parts)."
else
    echo "== Demo finished: two messages sent (one waited for until reported delivered), one refused, two received."
fi
