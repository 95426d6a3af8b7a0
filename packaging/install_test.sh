#!/usr/bin/env bash
# Installs the build into temporary DESTDIRs and checks the tree: programs,
# sample settings (never replacing the operator's), systemd units with the
# installed paths, manual pages. The units must pass systemd-analyze verify.
# Usage: install_test.sh BUILD_DIR [--with-daemon] [--with-sendsms]
set -u
build=$1
shift
with_daemon=no
with_sendsms=no
for arg in "$@"; do
    case $arg in
    --with-daemon) with_daemon=yes ;;
    --with-sendsms) with_sendsms=yes ;;
    esac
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
    expect_line "$units/talvo-smsd.service" "Restart=on-failure"
    expect_line "$units/talvo-smsd.service" "AssertPathExists=$etc/smsconf.ini"
    expect_line "$units/talvo-smsd@.service" \
        "ExecStart=$prefix/sbin/talvo-smsd $etc/talvo-smsd/%i.ini"
    expect_line "$units/talvo-smsd@.service" "Restart=on-failure"
    expect_line "$units/talvo-smsd@.service" "AssertPathExists=$etc/talvo-smsd/%i.ini"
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
    # Any other argument is still the settings file.
    run_briefly "$daemon" --helpful 2>&1 | grep -qxF 'File not found: --helpful' ||
        fail "talvo-smsd took --helpful for an option"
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
else
    units_unverified=yes
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed tree is complete"
if [ "${units_unverified:-}" = yes ]; then
    # Everything else passed; without the tool the test as a whole is
    # counted as skipped, not passed.
    echo "systemd-analyze is not installed (apt-get install systemd): units not verified; skipping"
    exit 77
fi
