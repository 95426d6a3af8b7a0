#!/usr/bin/env bash
# The Debian package as `cpack -G DEB` makes it in the build folder: its
# name, its files, its conffiles, its maintainer scripts run against a
# temporary root (DPKG_ROOT), and lintian's verdict.
# Usage: package_test.sh BUILD_DIR VERSION (exit 77 when a tool is missing)
set -u
build=$1
version=$2
for tool in cpack dpkg-deb dpkg lintian systemd-sysusers systemd-tmpfiles; do
    command -v "$tool" >/dev/null || { echo "$tool missing: skipping"; exit 77; }
done
work=$(mktemp -d /tmp/talvo-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
deb=$work/out/talvo-smsd_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $deb"; exit 1; }

# The files the package holds.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' >"$work/contents"
for path in /usr/sbin/talvo-smsd /usr/bin/talvo-sendsms \
    /usr/share/man/man8/talvo-smsd.8.gz /usr/share/man/man1/talvo-sendsms.1.gz \
    /usr/share/man/man5/smsconf.ini.5.gz \
    /usr/lib/systemd/system/talvo-smsd.service /usr/lib/systemd/system/talvo-smsd@.service \
    /usr/lib/sysusers.d/talvo-smsd.conf /usr/lib/tmpfiles.d/talvo-smsd.conf \
    /etc/logrotate.d/talvo-smsd /etc/smsconf.ini /etc/talvo-smsd \
    /usr/share/doc/talvo-smsd/copyright /usr/share/doc/talvo-smsd/changelog.gz \
    /usr/share/doc/talvo-smsd/smsconf.ini; do
    grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
grep -q '^/var' "$work/contents" && fail "the package ships /var: the spool is made by tmpfiles"

# Its control files: the conffiles, each in the package; the fields.
dpkg-deb -e "$deb" "$work/control"
[ "$(cat "$work/control/conffiles")" = "$(printf '/etc/smsconf.ini\n/etc/logrotate.d/talvo-smsd')" ] ||
    fail "conffiles: $(cat "$work/control/conffiles")"
while read -r conffile; do
    grep -qxF "$conffile" "$work/contents" || fail "conffile $conffile is not in the package"
done <"$work/control/conffiles"
dpkg-deb -f "$deb" Package Version Architecture Depends >"$work/fields"
grep -qx 'Package: talvo-smsd' "$work/fields" || fail "fields: $(cat "$work/fields")"
grep -qx "Version: $version" "$work/fields" || fail "fields: $(cat "$work/fields")"
grep -q '^Depends: .*libc6' "$work/fields" || fail "no library dependencies: $(cat "$work/fields")"
for script in postinst prerm postrm; do
    [ -x "$work/control/$script" ] || fail "$script missing or not executable"
    grep -Eq '(systemctl|deb-systemd-invoke)[^#]*\b(enable|start|restart)\b' "$work/control/$script" &&
        fail "$script starts or enables a service"
done

# The settings file shipped is the sample, whose device the unit will not
# restart on.
dpkg-deb -x "$deb" "$work/root"
cmp -s "$work/root/etc/smsconf.ini" "$(dirname "$0")/smsconf.ini" ||
    fail "/etc/smsconf.ini is not the sample settings"
grep -qx 'RestartPreventExitStatus=78' "$work/root/usr/lib/systemd/system/talvo-smsd.service" ||
    fail "the unit restarts on the placeholder device's status"

# The maintainer scripts against the unpacked tree, twice as an upgrade
# runs them: the user and group talvo, the spool with its modes and owner.
for run in 1 2; do
    DPKG_ROOT=$work/root "$work/control/postinst" configure >"$work/postinst.log" 2>&1 ||
        fail "postinst configure (run $run): $(cat "$work/postinst.log")"
done
[ "$(grep -c '^talvo:' "$work/root/etc/passwd")" -eq 1 ] || fail "user talvo: $(cat "$work/root/etc/passwd")"
[ "$(grep -c '^talvo:' "$work/root/etc/group")" -eq 1 ] || fail "group talvo: $(cat "$work/root/etc/group")"
uid=$(awk -F: '$1 == "talvo" {print $3}' "$work/root/etc/passwd")
home=$(awk -F: '$1 == "talvo" {print $6}' "$work/root/etc/passwd")
[ "$home" = /var/sms ] || fail "talvo's home is $home"
for entry in /var/sms:2750 /var/sms/logs:2750 /var/sms/folders/outbox:3770 \
    /var/sms/folders/waiting:3770 /var/sms/folders/inbox:2770 /var/sms/folders/sent:2770; do
    dir=${entry%:*}
    [ -d "$work/root$dir" ] || { fail "postinst made no $dir"; continue; }
    [ "$(stat -c '%a %u' "$work/root$dir")" = "${entry#*:} $uid" ] ||
        fail "$dir is $(stat -c '%a %u' "$work/root$dir"), wanted ${entry#*:} $uid"
done
[ -e "$work/root/etc/systemd/system/multi-user.target.wants/talvo-smsd.service" ] &&
    fail "postinst enabled the service"
DPKG_ROOT=$work/root "$work/control/prerm" remove || fail "prerm remove"
DPKG_ROOT=$work/root "$work/control/postrm" purge || fail "postrm purge"
[ -d "$work/root/var/sms/folders/outbox" ] || fail "postrm purge removed the spool"

# lintian, its information tags too: no tag left; what remains is
# explained in the package's lintian overrides, none of them unused.
lintian -I --fail-on error,warning,info "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
grep -E '^[EWI]:' "$work/lintian.log" && fail "lintian tags: $(cat "$work/lintian.log")"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): $(wc -l <"$work/contents") entries; lintian: $(cat "$work/lintian.log")"
