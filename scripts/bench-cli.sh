#!/usr/bin/env bash
# How fast orvell-cli scans a bus whose replies take their wire time (orvell-sim --pace) and
# whose transmitters hear only their own baud rate and parity (--strict-line):
#   - scan --fast over 1..247 at 9600 8N1, once on a bus of prompt transmitters and once with
#     two of them answering 60 and 200 ms late, beside the wire floor (an 8-byte request, a
#     9-byte reply and two 3.5-character silences for every address: 24 characters of 10 bits,
#     25 ms an address, 6.2 s in all) and beside mbpoll (Debian's mbpoll, installed here if
#     missing) polling the same addresses at the same time-out;
#   - scan --fast over 1..247 through the simulator's Modbus TCP gateway on the loopback
#     interface, its line at 9600 8N1, beside the same wire floor: once with the gateway's own
#     response time-out at 20 ms (an absent unit costs its request on the line and that wait),
#     once with the gateway answering an absent unit with exception 0x0B as soon as the request
#     is in;
#   - scan --sweep over 1..247 in total (every baud rate and parity: several minutes).
# Not part of the test command.
#   scripts/bench-cli.sh [--no-sweep]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
dir="$root/build/bench-cli"
cmake -G Ninja -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELL_BUILD_TESTS=OFF \
    >/dev/null
ninja -C "$dir" orvell-cli orvell-sim >/dev/null
if ! command -v mbpoll >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mbpoll >/dev/null
fi

scratch=$(mktemp -d)
sim_pid=
stop_sim() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    sim_pid=
}
cleanup() { stop_sim; rm -rf "$scratch"; }
trap cleanup EXIT
# A port folder and lock folder of our own: the user's are not touched.
export XDG_CONFIG_HOME="$scratch" ORVELL_LOCK_FOLDER="$scratch/lock"
mkdir -p "$ORVELL_LOCK_FOLDER"
ports="$scratch/OrvellModbusConfig/ports"

start_sim() {
    rm -f "$ports/COM1"
    "$dir/sim/orvell-sim" --link "$ports/COM1" --pace --strict-line "$@" >/dev/null &
    sim_pid=$!
    for _ in $(seq 100); do [ -L "$ports/COM1" ] && break; sleep 0.05; done
}

# A number member of the scan's JSON.
member() { grep -o "\"$1\":[0-9]*" <<<"$2" | head -1 | cut -d: -f2; }
now_ms() { date +%s%3N; }
floor_ms=$(awk 'BEGIN { printf "%.0f", 247 * 24 * 10 * 1000 / 9600 }')

# bench NAME EXPECTED SLAVE-OPTIONS...
bench() {
    local name=$1 expected=$2
    shift 2
    start_sim "$@"
    local start json wall found late timeout_us
    start=$(now_ms)
    json=$("$dir/cli/orvell-cli" scan COM1 --fast --json)
    wall=$(($(now_ms) - start))
    json=$(tail -n 1 <<<"$json") # the summary; each instrument came on a line of its own before
    found=$(grep -o '{"address":[0-9]*,"line"' <<<"$json" | grep -o '[0-9]*' | tr '\n' ' ')
    late=$(sed 's/{"address":/\n/g' <<<"$json" | grep '"late":true' | cut -d, -f1 | tr '\n' ' ' ||
        true)
    timeout_us=$(member timeout_us "$json")
    echo "$name (expected: $expected)"
    awk -v wall="$wall" -v floor="$floor_ms" -v found="$found" -v late="$late" \
        -v requests="$(member requests "$json")" -v timeout_us="$timeout_us" 'BEGIN {
        printf "  orvell-cli scan --fast  %6.2f s  %.2fx the wire floor (%.2f s); found %s(late: %s); %d requests, time-out %.1f ms\n", \
            wall / 1000, wall / floor, floor / 1000, found, late == "" ? "none" : late, requests, timeout_us / 1000
    }'
    local device timeout_s
    device=$(readlink "$ports/COM1")
    timeout_s=$(awk -v us="$timeout_us" 'BEGIN { printf "%.4f", us / 1e6 }')
    start=$(now_ms)
    local polled
    polled=$(mbpoll -m rtu -b 9600 -P none -t 4:float -r 1 -c 1 -1 -o "$timeout_s" -a 1:247 \
        "$device" 2>&1 || true)
    wall=$(($(now_ms) - start))
    found=$(awk '/^-- Polling slave/ { slave = $4; sub(/\.\.\./, "", slave) }
                 /^\[1\]:/ { printf "%s ", slave }' <<<"$polled")
    awk -v wall="$wall" -v floor="$floor_ms" -v found="$found" -v t="$timeout_s" 'BEGIN {
        printf "  mbpoll -o %s          %6.2f s  %.2fx the wire floor; found %s\n", t, wall / 1000, wall / floor, found
    }'
    stop_sim
}

bench "prompt bus" "3 17 42 120" --slave 3 --slave 17 --slave 42 --slave 120
bench "two late transmitters" "3 17 42 120, 60 and 200 ms late: 9 and 100" --slave 3 --slave 9:latency=60 \
    --slave 17 --slave 42 --slave 100:latency=200 --slave 120

# bench_mbtcp NAME GATEWAY-OPTIONS...: the fast scan through the simulator's Modbus TCP gateway.
bench_mbtcp() {
    local name=$1
    shift
    local out="$scratch/gateway.out"
    "$dir/sim/orvell-sim" --listen-mbtcp 0 --pace --slave 3 --slave 17 --slave 42 --slave 120 \
        "$@" >"$out" &
    sim_pid=$!
    local address=
    for _ in $(seq 100); do
        address=$(grep -o 'mbtcp://[0-9.:]*' "$out" || true)
        [ -n "$address" ] && break
        sleep 0.05
    done
    local start json wall found
    start=$(now_ms)
    json=$("$dir/cli/orvell-cli" scan "$address" --fast --json | tail -n 1)
    wall=$(($(now_ms) - start))
    found=$(grep -o '{"address":[0-9]*,"line"' <<<"$json" | grep -o '[0-9]*' | tr '\n' ' ')
    echo "Modbus TCP gateway, $name (expected: 3 17 42 120)"
    awk -v wall="$wall" -v floor="$floor_ms" -v found="$found" \
        -v requests="$(member requests "$json")" 'BEGIN {
        printf "  orvell-cli scan --fast  %6.2f s  %.2fx the wire floor (%.2f s); found %s; %d requests\n", \
            wall / 1000, wall / floor, floor / 1000, found, requests
    }'
    stop_sim
}

bench_mbtcp "its own time-out 20 ms" --gateway-timeout 20
bench_mbtcp "0x0B at once for an absent unit" --absent 11

if [ "${1:-}" != "--no-sweep" ]; then
    start_sim --slave 3 --slave 17 --slave 42 --slave 120 --slave 7:baud=19200,parity=even \
        --slave 9:baud=4800,parity=odd
    start=$(now_ms)
    json=$("$dir/cli/orvell-cli" scan COM1 --sweep --json)
    wall=$(($(now_ms) - start))
    json=$(tail -n 1 <<<"$json")
    echo "scan --sweep, addresses 1-247 at 7 baud rates x 3 parities:"
    awk -v wall="$wall" -v requests="$(member requests "$json")" \
        -v timeouts="$(member timeouts "$json")" \
        'BEGIN { printf "  measured %.1f s, %d requests, %d time-outs\n", wall / 1000, requests, timeouts }'
    grep -o '{"address":[0-9]*,"line":{"baud":[0-9]*,"parity":"[a-z]*"}' <<<"$json" |
        sed 's/{"address":\([0-9]*\),"line":{"baud":\([0-9]*\),"parity":"\([a-z]*\)"}/  found address \1 at \2 baud, parity \3/'
    stop_sim
fi
