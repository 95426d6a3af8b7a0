#!/usr/bin/env bash
# Outbox floods, measured on one daemon against talvo-modemsim: the event
# log's growth while 200 outbox entries can be neither sent nor moved (the
# sent folder replaced by a plain file), and the daemon's memory after
# 20,000 entry names it notes (FIFOs in the outbox, left alone and logged)
# came and went. Prints "key value" lines; measures, checks nothing.
# Usage: bench/outbox_floods.sh BUILD-DIR [READ-MODE] [SECONDS]
#        (defaults: slots, 60 seconds of log growth)
set -euo pipefail
build=$(cd "$1" && pwd)
mode=${2:-slots}
seconds=${3:-60}
work=$(mktemp -d)
trap 'kill $daemon $modem 2>/dev/null || true; wait 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/flood_daemon.sh"
start_flood_daemon 3 "$mode"
outbox=$spool/folders/outbox
log=$spool/logs/smslog
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$daemon/status"; }

# 200 held entries.
rmdir "$spool/folders/sent" && : >"$spool/folders/sent"
for i in $(seq 200); do
    printf '\n+36301234567\nheld message %d, which cannot be filed in the sent folder\n' "$i" >"$work/staging"
    mv "$work/staging" "$outbox/HELD$i"
done
sleep 10  # each is named once
start=$(stat -c %s "$log")
sleep "$seconds"
end=$(stat -c %s "$log")
echo "held200_log_bytes_first_10s $start"
echo "held200_log_bytes_per_hour $(( (end - start) * 3600 / seconds ))"
rm -f "$outbox"/HELD*
rm -f "$spool/folders/sent" && mkdir "$spool/folders/sent"

# 20,000 names that come and go, 1,000 at a time.
sleep 2
echo "names_vmrss_before_kb $(rss)"
for round in $(seq 20); do
    for i in $(seq 1000); do mkfifo "$outbox/F${round}_$i"; done
    want=$(( round * 1000 ))
    for _ in $(seq 600); do
        [ "$(grep -c 'Outbox entry left alone: not a regular file' "$log")" -ge "$want" ] && break
        sleep 0.1
    done
    rm -f "$outbox"/F*
done
sleep 2
echo "names_noted $(grep -c 'Outbox entry left alone: not a regular file' "$log")"
echo "names_vmrss_after_20000_kb $(rss)"
