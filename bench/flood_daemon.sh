# Sourced by the flood benchmarks: starts talvo-modemsim with SLOTS slots and
# one talvo-smsd against it, on a spool in $work, and waits until the daemon
# runs. Needs $build and $work; sets $spool, $modem and $daemon (the two
# process ids, ended by the caller's trap).
# Usage: start_flood_daemon SLOTS READ-MODE [EXTRA-SETTINGS]
start_flood_daemon() {
    local slots=$1 mode=$2 extra=${3:-}
    spool=$work/spool
    "$build/talvo-modemsim" run "$work/modem" --link "$work/modem.tty" --slots "$slots" \
        >"$work/modemsim.out" 2>&1 &
    modem=$!
    for _ in $(seq 100); do [ -e "$work/modem.tty" ] && break; sleep 0.1; done
    cat >"$work/smsconf.ini" <<INI
[gsmDevice]
deviceFile = $work/modem.tty
speed = 19200
memorysize = $slots
readMode = $mode
sendPause = 0

[phoneNumbers]
serviceCenter = +36309888000
phoneNumber = +36201112222

[directories]
spool = $spool
$extra
INI
    "$build/talvo-smsd" "$work/smsconf.ini" >"$work/daemon.out" 2>&1 &
    daemon=$!
    for _ in $(seq 300); do grep -q "Device monitor thread started" "$work/daemon.out" && break; sleep 0.1; done
}
