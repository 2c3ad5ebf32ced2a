#!/usr/bin/env bash
# Start-up time and resident memory of the program and of orvell-cli beside their floors, run
# by run in alternation on a display of its own (Xvfb): the window from exec to the first
# MapNotify of its top-level window and its VmRSS 5 s after exec, against an empty dialog of
# the same size with one Chinese label; `orvell-cli --version` and `orvell-cli ports` (an
# empty port folder) from exec to exit and their peak RSS, against a program that opens
# nothing. All built here alike (clang, RelWithDebInfo). Not part of the test command; about
# 12 s a run.
#   scripts/bench-startup.sh [RUNS]   (default 9, at least 7 for the figures in the docs)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
scripts/install-deps.sh
dir="$root/build/bench-startup"
cmake -G Ninja -S "$root" -B "$dir" -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
    -DCMAKE_UNITY_BUILD=ON -DORVELL_BUILD_BENCH=ON -DORVELL_BUILD_TESTS=OFF >/dev/null
ninja -C "$dir" OrvellModbusConfig orvell-cli orvell_startup_bench orvell_empty_dialog \
    orvell_empty_main >/dev/null

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
# An empty port folder and a lock folder of our own: the user's are not touched.
export XDG_CONFIG_HOME="$scratch" ORVELL_LOCK_FOLDER="$scratch/lock"
mkdir -p "$scratch/OrvellModbusConfig/ports" "$ORVELL_LOCK_FOLDER"

# A display of our own; Xvfb writes its number once it takes connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$scratch/display")" QT_QPA_PLATFORM=xcb

"$dir/bench/orvell_startup_bench" "${1:-9}" "$dir/app/OrvellModbusConfig" \
    "$dir/bench/orvell_empty_dialog" "$dir/cli/orvell-cli" "$dir/bench/orvell_empty_main"
