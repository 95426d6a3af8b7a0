#!/usr/bin/env bash
# Installs the build into temporary DESTDIRs and checks the tree: programs,
# sample settings (never replacing the operator's), systemd units with the
# installed paths, the service's user (sysusers.d) and spool (tmpfiles.d),
# the log rotation, manual pages. The units must pass systemd-analyze
# verify and reach an exposure of 2.0 or lower in systemd-analyze security;
# the user and the spool are made in a temporary root by systemd-sysusers
# and systemd-tmpfiles, and the log rotation is run by logrotate. None of it
# needs a running systemd.
# Usage: install_test.sh BUILD_DIR [--with-daemon] [--with-sendsms]
#                        [--exposure-report FILE]
set -u
build=$1
shift
with_daemon=no
with_sendsms=no
exposure_report=
while [ $# -gt 0 ]; do
    case $1 in
    --with-daemon) with_daemon=yes ;;
    --with-sendsms) with_sendsms=yes ;;
    --exposure-report) exposure_report=$2; shift ;;
    esac
    shift
done
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/talvo-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_file() { [ -f "$1" ] || fail "missing ${1#"$work"/}"; }
expect_line() { grep -qxF -- "$2" "$1" 2>/dev/null || fail "${1#"$work"/} lacks the line: $2"; }

install_into() {  # DESTDIR PREFIX
    DESTDIR=$1 cmake --install "$build" --prefix "$2" >"$work/install.log" 2>&1 ||
        { fail "cmake --install --prefix $2 failed"; cat "$work/install.log"; }
}

# Checks the tree for PREFIX below DESTDIR, with settings in ETC.
check_tree() {  # DESTDIR PREFIX ETC
    local root=$1 prefix=$2 etc=$3
    local p=$root$prefix
    if [ "$with_daemon" = yes ]; then
        [ -x "$p/sbin/talvo-smsd" ] || fail "talvo-smsd not in $prefix/sbin"
    fi
    if [ "$with_sendsms" = yes ]; then
        [ -x "$p/bin/talvo-sendsms" ] || fail "talvo-sendsms not in $prefix/bin"
    fi
    expect_file "$root$etc/smsconf.ini"
    cmp -s "$root$etc/smsconf.ini" "$source_dir/packaging/smsconf.ini" || fail "sample settings differ"
    [ -d "$root$etc/talvo-smsd" ] || fail "no $etc/talvo-smsd for the instance settings"
    expect_file "$p/share/man/man8/talvo-smsd.8"
    expect_file "$p/share/man/man1/talvo-sendsms.1"
    expect_file "$p/share/man/man5/smsconf.ini.5"
    expect_file "$p/share/doc/talvo_sms_server/README.md"
    local units=$p/lib/systemd/system
    expect_line "$units/talvo-smsd.service" "ExecStart=$prefix/sbin/talvo-smsd $etc/smsconf.ini"
    expect_line "$units/talvo-smsd.service" "AssertPathExists=$etc/smsconf.ini"
    expect_line "$units/talvo-smsd@.service" \
        "ExecStart=$prefix/sbin/talvo-smsd $etc/talvo-smsd/%i.ini"
    expect_line "$units/talvo-smsd@.service" "AssertPathExists=$etc/talvo-smsd/%i.ini"
    local unit line
    for unit in talvo-smsd.service talvo-smsd@.service; do
        for line in Type=notify WatchdogSec=120 Restart=always User=talvo \
            SupplementaryGroups=dialout ProtectSystem=strict ReadWritePaths=/var/sms \
            PrivateNetwork=yes RestrictAddressFamilies=AF_UNIX CapabilityBoundingSet= \
            NoNewPrivileges=yes SystemCallFilter=@system-service DevicePolicy=closed \
            "DeviceAllow=char-ttyUSB rw" KillMode=mixed RestartPreventExitStatus=78; do
            expect_line "$units/$unit" "$line"
        done
    done
    # The two units differ only in the settings file they name.
    diff <(sed -n '/^\[Service\]/,$p' "$units/talvo-smsd.service" | grep -v '^ExecStart=') \
        <(sed -n '/^\[Service\]/,$p' "$units/talvo-smsd@.service" | grep -v '^ExecStart=') \
        >/dev/null || fail "the two units' [Service] sections differ"
    expect_line "$p/lib/sysusers.d/talvo-smsd.conf" 'u talvo -:talvo "Talvo SMS gateway" /var/sms'
    expect_line "$p/lib/tmpfiles.d/talvo-smsd.conf" \
        "d     /var/sms/folders/outbox 3770 talvo talvo -"
    expect_file "$root$etc/logrotate.d/talvo-smsd"
    # Every file the installation lists is there below DESTDIR.
    while read -r installed; do
        [ -e "$root$installed" ] || fail "listed but not below DESTDIR: $installed"
    done <"$build/install_manifest.txt"
}

install_into "$work/local" /usr/local
check_tree "$work/local" /usr/local /usr/local/etc

install_into "$work/system" /usr
check_tree "$work/system" /usr /etc

# Nothing lands outside DESTDIR: a prefix that exists nowhere stays absent.
fresh_prefix=/opt/talvo-install-test-$$
install_into "$work/opt" "$fresh_prefix"
check_tree "$work/opt" "$fresh_prefix" "$fresh_prefix/etc"
[ ! -e "$fresh_prefix" ] || fail "files were installed into $fresh_prefix itself"

# An operator's settings file survives a second installation.
echo "# the operator's own settings" >"$work/system/etc/smsconf.ini"
install_into "$work/system" /usr
[ "$(cat "$work/system/etc/smsconf.ini")" = "# the operator's own settings" ] ||
    fail "the installation replaced an existing settings file"
grep -q "Keeping existing settings" "$work/install.log" || fail "no word about the kept settings"

# The installed programs run and answer --help and --version. A daemon that
# took the option for a settings file would go on to its default device and
# spool, so it runs as an ordinary user (who may open neither) and briefly.
run_briefly() {
    if [ "$(id -u)" -eq 0 ]; then
        timeout 20 setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
    else
        timeout 20 "$@"
    fi
}
chmod 755 "$work"
if [ "$with_daemon" = yes ]; then
    daemon=$work/system/usr/sbin/talvo-smsd
    for option in --version --help; do
        out=$(cd / && run_briefly "$daemon" "$option" 2>&1)
        status=$?
        [ "$status" -eq 0 ] || fail "talvo-smsd $option exits with $status: $out"
        grep -q 'Using default config file\|TALVO SMS SERVER' <<<"$out" &&
            fail "talvo-smsd $option started the daemon"
    done
    run_briefly "$daemon" --version 2>&1 | grep -qF '0.1.0' || fail "talvo-smsd --version lacks 0.1.0"
    run_briefly "$daemon" --help 2>&1 | grep -qF 'talvo-smsd' || fail "talvo-smsd --help lacks its name"
    # Any other option is refused with the usage and status 2, never taken
    # for a settings file.
    out=$(cd / && run_briefly "$daemon" --helpful 2>&1)
    status=$?
    [ "$status" -eq 2 ] || fail "talvo-smsd --helpful exits with $status: $out"
    grep -qxF 'talvo-smsd: unknown option --helpful' <<<"$out" ||
        fail "talvo-smsd --helpful is not refused as an unknown option: $out"
    grep -q 'File not found\|Using default config file' <<<"$out" &&
        fail "talvo-smsd took --helpful for a settings file"
fi
if [ "$with_sendsms" = yes ]; then
    out=$("$work/system/usr/bin/talvo-sendsms" --version 2>&1) || fail "talvo-sendsms --version"
    grep -qF '0.1.0' <<<"$out" || fail "talvo-sendsms --version says: $out"
fi

# systemd's own check of the units. ExecStart must name an executable, so
# the copies checked point into the DESTDIR.
if command -v systemd-analyze >/dev/null; then
    mkdir -p "$work/verify"
    daemon=$work/system/usr/sbin/talvo-smsd
    if [ ! -x "$daemon" ]; then  # the daemon is not part of this build
        mkdir -p "${daemon%/*}" && printf '#!/bin/sh\n' >"$daemon" && chmod 755 "$daemon"
    fi
    for unit in talvo-smsd.service talvo-smsd@.service; do
        sed "s|=/usr/sbin/talvo-smsd |=$daemon |" "$work/system/usr/lib/systemd/system/$unit" \
            >"$work/verify/$unit"
    done
    out=$(MANPATH=$work/system/usr/share/man systemd-analyze verify \
        "$work/verify/talvo-smsd.service" "$work/verify/talvo-smsd@.service" 2>&1)
    status=$?
    [ "$status" -eq 0 ] && [ -z "$out" ] || fail "systemd-analyze verify ($status): $out"
fi

# The service's user and spool, made in a temporary root as a package's
# installation makes them: the user talvo, the spool owned by it with the
# group's rights on the folders.
check_user_and_spool() {
    local root=$work/made
    mkdir -p "$root/etc"
    cp -r "$work/system/usr" "$root/"
    systemd-sysusers --root="$root" "$root/usr/lib/sysusers.d/talvo-smsd.conf" >/dev/null 2>&1 ||
        { fail "systemd-sysusers failed"; return; }
    local uid gid
    uid=$(awk -F: '$1 == "talvo" { print $3 }' "$root/etc/passwd")
    gid=$(awk -F: '$1 == "talvo" { print $3 }' "$root/etc/group")
    [ -n "$uid" ] && [ -n "$gid" ] || { fail "no user and group talvo made"; return; }
    grep -q "^talvo:x:$uid:$gid:Talvo SMS gateway:/var/sms:" "$root/etc/passwd" ||
        fail "user talvo: $(grep ^talvo: "$root/etc/passwd")"
    systemd-tmpfiles --create --root="$root" "$root/usr/lib/tmpfiles.d/talvo-smsd.conf" ||
        fail "systemd-tmpfiles failed"
    local entry expected
    for entry in "/var/sms 2750" "/var/sms/logs 2750" "/var/sms/folders 2750" \
        "/var/sms/folders/outbox 3770" "/var/sms/folders/waiting 3770" \
        "/var/sms/folders/sent 2770" "/var/sms/folders/deleted 2770" \
        "/var/sms/folders/inbox 2770" "/var/sms/folders/received 2770"; do
        expected="${entry#* } $uid $gid"
        got=$(stat -c '%a %u %g' "$root${entry% *}" 2>/dev/null)
        [ "$got" = "$expected" ] || fail "${entry% *}: mode, owner and group '$got', not '$expected'"
    done
}

# A rotation of the installed rules on a log in a temporary spool: the log
# moves aside and nothing takes its place until the daemon's next entry.
check_log_rotation() {
    local spool=$work/rotate/sms
    mkdir -p "$spool/logs"
    echo "an entry" >"$spool/logs/smslog"
    # The same rules for the temporary spool; `su` needs the real user.
    sed -e "s|/var/sms|$spool|g" -e '/^ *su /d' "$work/system/etc/logrotate.d/talvo-smsd" \
        >"$work/rotate/rules"
    logrotate --state "$work/rotate/state" --force "$work/rotate/rules" ||
        { fail "logrotate refused the rules"; return; }
    [ -f "$spool/logs/smslog.1" ] && [ ! -e "$spool/logs/smslog" ] ||
        fail "logrotate did not move the log aside: $(ls "$spool/logs")"
    grep -q '^ *su talvo talvo$' "$work/system/etc/logrotate.d/talvo-smsd" ||
        fail "the rotation does not run as the user talvo"
}

# systemd-analyze security on the installed unit, from its file: the
# exposure figure must be 2.0 or lower.
check_exposure() {
    local report
    report=$(systemd-analyze security --offline=yes "$work/verify/talvo-smsd.service" 2>&1)
    local figure
    figure=$(sed -n 's/.*Overall exposure level for talvo-smsd.service: \([0-9.]*\) .*/\1/p' \
        <<<"$report")
    [ -n "$figure" ] || { fail "no exposure figure: $report"; return; }
    echo "systemd-analyze security: $(grep 'Overall exposure' <<<"$report")"
    [ -z "$exposure_report" ] || echo "$report" >"$exposure_report"
    awk -v f="$figure" 'BEGIN { exit !(f <= 2.0) }' || fail "exposure $figure is above 2.0"
}

if command -v systemd-analyze >/dev/null; then
    check_exposure
    # Giving the spool to talvo takes root, even in a temporary root.
    if [ "$(id -u)" -eq 0 ]; then
        check_user_and_spool
    else
        not_checked="the user and spool (run as root)"
    fi
else
    missing_tools="${missing_tools:-} systemd"
fi
if command -v logrotate >/dev/null; then
    check_log_rotation
else
    missing_tools="${missing_tools:-} logrotate"
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed tree is complete"
if [ -n "${missing_tools:-}" ]; then
    echo "not installed:$missing_tools (apt-get install$missing_tools): parts not checked; skipping"
    exit 77
fi
if [ -n "${not_checked:-}" ]; then
    echo "not checked: $not_checked; skipping"
    exit 77
fi
