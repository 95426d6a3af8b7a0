#!/usr/bin/env bash
# A flood of first parts, measured on one daemon (UTF-8 mode, which gathers
# the parts of long messages) against talvo-modemsim: SENDERS senders (200 by
# default) each send part 1 of a message claiming 255 parts and never the
# rest. Once every part's wait (partTimeout, 10 s here) is over, each is
# filed with its missing parts marked; prints the inbox's files and bytes as
# "key value" lines. Measures, checks nothing.
# Usage: bench/part_floods.sh BUILD-DIR [SENDERS]
set -euo pipefail
build=$(cd "$1" && pwd)
senders=${2:-200}
work=$(mktemp -d)
trap 'kill $daemon $modem 2>/dev/null || true; wait 2>/dev/null; rm -rf "$work"' EXIT
slots=30
source "$(dirname "$0")/flood_daemon.sh"
start_flood_daemon $slots notify "$(printf '[messages]\ncharset = utf-8\npartTimeout = 10\n')"
inbox=$spool/folders/inbox

# 255 parts of 153 septets each: part 1 is 153 letters; the others are never sent.
head -c $((255 * 153)) /dev/zero | tr '\0' 'x' >"$work/text"
slots_used() { find "$work/modem/sim" -maxdepth 1 -type f ! -name '.*' 2>/dev/null | wc -l; }
for i in $(seq "$senders"); do
    # Room on the SIM: the daemon takes each part off as it comes.
    for _ in $(seq 600); do [ "$(slots_used)" -lt $((slots - 2)) ] && break; sleep 0.1; done
    "$build/talvo-modemsim" deliver "$work/modem" "+4915$(printf '%08d' "$i")" --text-file "$work/text" \
        --gsm7 --ref $((i % 256)) --parts 1 >/dev/null
done
# Every part filed: one inbox file per sender.
for _ in $(seq 1200); do
    [ "$(find "$inbox" -maxdepth 1 -type f ! -name '.*' | wc -l)" -ge "$senders" ] && break
    sleep 0.1
done
files=$(find "$inbox" -maxdepth 1 -type f ! -name '.*' | wc -l)
echo "part1of255_senders $senders"
echo "part1of255_inbox_files $files"
echo "part1of255_inbox_bytes $(find "$inbox" -maxdepth 1 -type f ! -name '.*' -printf '%s\n' | awk '{s += $1} END {print s + 0}')"
echo "part1of255_largest_file_bytes $(find "$inbox" -maxdepth 1 -type f ! -name '.*' -printf '%s\n' | sort -n | tail -1)"
echo "part1of255_marker_lines $(cat "$inbox"/* | grep -c 'missing\]' || true)"
