#!/usr/bin/env bash
# How fast orvell-cli scans a bus whose replies take their wire time (orvell-sim --pace) and
# whose transmitters hear only their own baud rate and parity (--strict-line):
#   - scan --fast over 1..247 at 9600 8N1, beside what it cannot go below: the wire time of
#     its requests and the replies at 10 bits a character plus the time-outs it waited out,
#     and beside the window's search (247 steps of 310 ms, 76.6 s);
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

scratch=$(mktemp -d)
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
# A port folder and lock folder of our own: the user's are not touched.
export XDG_CONFIG_HOME="$scratch" ORVELL_LOCK_FOLDER="$scratch/lock"
mkdir -p "$ORVELL_LOCK_FOLDER"
ports="$scratch/OrvellModbusConfig/ports"

"$dir/sim/orvell-sim" --link "$ports/COM1" --pace --strict-line --slave 3 --slave 17 \
    --slave 42 --slave 120 --slave 7:baud=19200,parity=even --slave 9:baud=4800,parity=odd \
    >/dev/null &
sim_pid=$!
for _ in $(seq 100); do [ -L "$ports/COM1" ] && break; sleep 0.05; done

# A number member of the scan's JSON.
member() { grep -o "\"$1\":[0-9]*" <<<"$2" | head -1 | cut -d: -f2; }

now_ms() { date +%s%3N; }

start=$(now_ms)
json=$("$dir/cli/orvell-cli" scan COM1 --fast --json)
wall=$(($(now_ms) - start))
found=$(grep -o '"found":\[.*\],"warnings"' <<<"$json" | grep -o '{"address":[0-9]*,"line"' | wc -l)
awk -v wall="$wall" -v elapsed="$(member elapsed_ms "$json")" \
    -v requests="$(member requests "$json")" -v request_bytes="$(member request_bytes "$json")" \
    -v reply_bytes="$(member reply_bytes "$json")" -v timeouts="$(member timeouts "$json")" \
    -v timeout_us="$(member timeout_us "$json")" -v found="$found" 'BEGIN {
    wire_ms = (request_bytes + reply_bytes) * 10 * 1000 / 9600
    waits_ms = timeouts * timeout_us / 1000
    bound_ms = wire_ms + waits_ms
    printf "scan --fast, addresses 1-247 at 9600 8N1, %d instruments found\n", found
    printf "  requests %d (%d bytes), reply bytes %d, time-outs %d of %.1f ms\n", \
        requests, request_bytes, reply_bytes, timeouts, timeout_us / 1000
    printf "  measured            %8.2f s (the scan itself: %.2f s)\n", wall / 1000, elapsed / 1000
    printf "  cannot go below     %8.2f s (wire %.2f s + time-outs %.2f s)\n", \
        bound_ms / 1000, wire_ms / 1000, waits_ms / 1000
    printf "  over that           %8.2f %%  (target: at most 5 %%)\n", (elapsed / bound_ms - 1) * 100
    printf "  the window search   %8.2f s  (247 steps of 310 ms)\n", 247 * 0.310
}'

if [ "${1:-}" != "--no-sweep" ]; then
    start=$(now_ms)
    json=$("$dir/cli/orvell-cli" scan COM1 --sweep --json)
    wall=$(($(now_ms) - start))
    echo "scan --sweep, addresses 1-247 at 7 baud rates x 3 parities:"
    awk -v wall="$wall" -v requests="$(member requests "$json")" \
        -v timeouts="$(member timeouts "$json")" \
        'BEGIN { printf "  measured %.1f s, %d requests, %d time-outs\n", wall / 1000, requests, timeouts }'
    grep -o '"found":\[.*\],"warnings"' <<<"$json" |
        grep -o '{"address":[0-9]*,"line":{"baud":[0-9]*,"parity":"[a-z]*"}' |
        sed 's/{"address":\([0-9]*\),"line":{"baud":\([0-9]*\),"parity":"\([a-z]*\)"}/  found address \1 at \2 baud, parity \3/'
fi
