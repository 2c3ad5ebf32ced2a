#!/usr/bin/env bash
# Responsiveness and footprint of the real program on a simulated bus:
# reply-to-screen latency, UI stalls, search/acquisition/monitor timing,
# CPU when idle and during acquisition, resident memory, start-up time.
# Not part of the test command; takes about 2 x MINUTES + 4 minutes.
#   scripts/bench-live.sh [MINUTES]   (default 10: the timing-fidelity windows)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
scripts/install-deps.sh
dir="$root/build/bench"
cmake -G Ninja -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELL_BUILD_BENCH=ON \
    -DORVELL_BUILD_TESTS=OFF >/dev/null
ninja -C "$dir" orvell_live_bench
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$dir/bench/orvell_live_bench" "${1:-10}"
