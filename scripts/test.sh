#!/usr/bin/env bash
# Builds the project and runs the whole test suite three times: a normal
# build, an AddressSanitizer + UndefinedBehaviorSanitizer build and a
# ThreadSanitizer build. Installs what is missing, the tools some tests need
# included, so that no test is skipped here: a skipped test fails the run.
# Usage: scripts/test.sh [--quick]   (--quick: the normal build only)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages cmake g++ make libgtest-dev python3-gammu man-db groff systemd logrotate
# The Debian package's test: dpkg-shlibdeps for its dependencies, lintian.
ensure_packages dpkg-dev lintian
ensure_promtool

jobs=$(nproc 2>/dev/null || echo 2)
# The end-to-end tests spend most of their time waiting on the daemon and
# the simulated modem, so ctest runs more of them at once than there are cores.
test_jobs=$((jobs * 2))
run_suite() {
    local dir=$1; shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    local log="$dir/ctest-output.txt"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$test_jobs" | tee "$log"
    if grep -q "(Skipped)" "$log"; then
        echo "Tests were skipped in $dir although their tools were installed: see above." >&2
        return 1
    fi
}

run_suite build
if [ "${1:-}" != "--quick" ]; then
    run_suite build-asan -DTALVO_SANITIZE=ON -DTALVO_BENCH=OFF
    run_suite build-tsan -DTALVO_TSAN=ON -DTALVO_BENCH=OFF
fi
