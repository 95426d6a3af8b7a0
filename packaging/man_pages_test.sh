#!/usr/bin/env bash
# The manual pages render with man and groff without a single warning, carry
# a NAME line that whatis can index, and refer only to pages that exist.
# Usage: man_pages_test.sh DOCS_DIR
set -u
docs=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in man groff lexgrog; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed (apt-get install man-db groff): skipping"
        exit 77
    fi
done

pages=(talvo-smsd.8 talvo-sendsms.1 smsconf.ini.5)
for page in "${pages[@]}"; do
    file=$docs/$page
    [ -f "$file" ] || { fail "$page is missing"; continue; }
    warnings=$(MANWIDTH=80 man -l --warnings=w "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $page: $warnings"
    warnings=$(groff -ww -z -man "$file" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
    name=${page%.*}
    lexgrog "$file" | grep -qF "\"$name - " || fail "$page has no NAME line for $name"
    # Every page named as name(section) is one of ours or a system page.
    for ref in $(MANWIDTH=1000 man -l "$file" 2>/dev/null | grep -oE '[a-z.-]+\([1-8]\)' | sort -u); do
        target="${ref%(*}.$(echo "$ref" | tr -dc 0-9)"
        [ -f "$docs/$target" ] || man -w "$ref" >/dev/null 2>&1 || fail "$page refers to missing $ref"
    done
done
[ "$failures" -eq 0 ] && echo "manual pages render cleanly"
[ "$failures" -eq 0 ]
