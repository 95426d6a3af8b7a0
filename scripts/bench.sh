#!/usr/bin/env bash
# Builds the project in release mode (build-release/) and prints the
# benchmark table: the PDU codec beside libgammu (Google Benchmark), then the
# daemon against the simulated modem. Installs Google Benchmark and
# libgammu-dev when missing; nothing else needs them. It measures and fails
# nothing on a slow machine; it takes about fifteen minutes.
# Usage: scripts/bench.sh [IDLE-SECONDS]   (default 60: each idle figure over one minute)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages cmake g++ make pkg-config libbenchmark-dev libgammu-dev python3

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTALVO_TESTS=OFF >/dev/null
cmake --build build-release -j "$jobs" \
    --target talvo_codec_bench talvo_system_bench talvo-smsd talvo-modemsim >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "Codec benchmark (Google Benchmark)..." >&2
build-release/bench/talvo_codec_bench --benchmark_min_time=0.5 \
    --benchmark_out="$out/codec.json" --benchmark_out_format=json >"$out/codec.txt" 2>&1 ||
    echo "The codec benchmark failed: see its output above." >&2
echo "System benchmark (the daemon against talvo-modemsim)..." >&2
build-release/bench/talvo_system_bench "${1:-60}" >"$out/system.txt"
echo "Large outbox queues (100, 10,000 and 100,000 messages; several minutes)..." >&2
build-release/bench/talvo_system_bench queue >>"$out/system.txt"
python3 bench/make_table.py "$out/codec.json" "$out/system.txt"
