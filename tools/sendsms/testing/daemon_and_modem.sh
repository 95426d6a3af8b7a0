# Sourced by the client's end-to-end tests: runs the simulated modem and the
# real daemon on it in the folder $work (made by the caller), both ended and
# the folder removed when the test exits.
#   die MESSAGE            fails the test, showing the tails of the logs
#   wait_for SECONDS WHAT COMMAND...
#                          polls COMMAND every 0.2 s, dies after SECONDS
#   start_daemon_and_modem BUILD_DIR
#                          the modem at $work/tty, the settings at
#                          $work/smsconf.ini, the spool at $work/spool;
#                          returns once the daemon's banner is out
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
wait_for() {
    local limit=$(($1 * 5)) what=$2 i
    shift 2
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        sleep 0.2
    done
    die "timed out waiting for $what"
}
start_daemon_and_modem() {
    local build=$1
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
}
