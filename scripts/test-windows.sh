#!/usr/bin/env bash
# The Windows build, tested under Wine: installs what is missing, cross-builds the
# protocol core, the serial class and orvell-cli with their tests for 64-bit Windows
# (MinGW-w64, static .exe files, build/windows), and runs them under Wine. The serial
# class's tests talk to the simulated bus (the Linux orvell-sim) on a pseudo-terminal that
# Wine maps as COM1, and to a second bus behind a gateway on the loopback interface;
# orvell-cli.exe runs against a third bus, on COM2.
#   scripts/test-windows.sh [build [ninja options...]]
# build: builds and stops (the test command builds it beside other stages, and tests later).
# Run as root on a fresh Debian 12 machine (or as a user once the packages are there).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
only_build=${1:-}
shift || true
scripts/install-deps.sh
scripts/install-deps.sh scripts/packages-windows.txt

# Debian's wine64 keeps its launcher and server off PATH.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

echo "=== windows: build"
build=$root/build/windows
cmake -G Ninja -S tests/windows -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
ninja -C "$build" "$@"
if [[ "$only_build" == build ]]; then
    exit 0
fi

echo "=== the simulated bus (Linux)"
scripts/build.sh release orvell-sim
sim=$root/build/release/sim/orvell-sim

# A Wine prefix and a bus of this run's own.
run=$build/run
rm -rf "$run"
mkdir -p "$run"
export WINEPREFIX=$run/wine-prefix WINEDEBUG=-all
sims=()
finish() {
    for pid in "${sims[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    "$wineserver" -k 2>/dev/null || true
}
trap finish EXIT

# waits_for CONDITION...: polls until the command succeeds, for 30 s at most.
waits_for() {
    for _ in $(seq 300); do
        "$@" && return 0
        sleep 0.1
    done
    echo "gave up waiting for: $*" >&2
    return 1
}

echo "=== windows: the simulated buses on COM1 and COM2"
"$sim" --link "$run/COM1" --slave 3 --slave 17 --fault 17:noise=200 \
    --log "$run/traffic.log" --exit-with-pid $$ >"$run/bus.out" 2>&1 &
sims+=($!)
# The command-line program's bus: two transmitters and a silent one.
"$sim" --link "$run/COM2" --slave 3:pressure=250.5,temperature=21.5 --slave 12:pressure=80 \
    --slave 9 --fault 9:silent --exit-with-pid $$ >"$run/cli-bus.out" 2>&1 &
sims+=($!)
"$sim" --listen 127.0.0.1:0 --slave 5 --exit-with-pid $$ >"$run/gateway.out" 2>&1 &
sims+=($!)
"$sim" --listen-mbtcp 0 --gateway-timeout 200 --slave 6 --exit-with-pid $$ \
    >"$run/mbtcp-gateway.out" 2>&1 &
sims+=($!)
waits_for test -L "$run/COM1"
waits_for test -L "$run/COM2"
waits_for grep -q 'tcp://' "$run/gateway.out"
gateway=$(grep -o 'tcp://[^)]*' "$run/gateway.out")
waits_for grep -q 'mbtcp://' "$run/mbtcp-gateway.out"
mbtcp_gateway=$(grep -o 'mbtcp://[^)]*' "$run/mbtcp-gateway.out")

# Wine takes COMn from its registry; the server reads it when it starts.
for port in COM1 COM2; do
    "$wine" reg add 'HKLM\Software\Wine\Ports' /v $port /t REG_SZ /d "$(readlink "$run/$port")" \
        /f >/dev/null
done
# The server must be gone before the first test starts one anew: a program that
# reaches the old one while it shuts down fails at once.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true

echo "=== windows: tests under Wine"
# Wine shows the Linux root as drive Z:.
export ORVELL_SIM_PORT=1
export ORVELL_SIM_LOG="Z:${run//\//\\}\\traffic.log"
export ORVELL_SIM_GATEWAY=$gateway
export ORVELL_SIM_MBTCP=$mbtcp_gateway
export ORVELL_CLI_PORT=2
# Side by side, the programs share one Wine server, which would otherwise start anew for each
# (3 s); the serial tests and the command line's each have a bus of their own.
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$((2 * $(nproc)))"
