#!/usr/bin/env bash
# Builds the project and runs the whole test suite three times: a normal
# build, an AddressSanitizer + UndefinedBehaviorSanitizer build and a
# ThreadSanitizer build. Installs what is missing.
# Usage: scripts/test.sh [--quick]   (--quick: the normal build only)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages cmake g++ make libgtest-dev python3-gammu man-db groff systemd

jobs=$(nproc 2>/dev/null || echo 2)
run_suite() {
    local dir=$1; shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build
if [ "${1:-}" != "--quick" ]; then
    run_suite build-asan -DTALVO_SANITIZE=ON -DTALVO_BENCH=OFF
    run_suite build-tsan -DTALVO_TSAN=ON -DTALVO_BENCH=OFF
fi
