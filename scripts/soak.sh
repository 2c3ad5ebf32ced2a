#!/usr/bin/env bash
# The soak run: the tool on a simulated bus of 30 transmitters with bus
# acquisition and monitoring on. Reports resident memory at start and end,
# polls answered and UI stalls over 50 ms. Not part of the test command.
#   scripts/soak.sh [MINUTES]   (default 30)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
scripts/install-deps.sh
dir="$root/build/bench"
cmake -G Ninja -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELL_BUILD_BENCH=ON \
    -DORVELL_BUILD_TESTS=OFF >/dev/null
ninja -C "$dir" orvell_soak
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$dir/bench/orvell_soak" "${1:-30}"
