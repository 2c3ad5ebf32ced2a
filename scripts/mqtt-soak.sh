#!/usr/bin/env bash
# The MQTT soak run: orvell-cli watch polls 30 simulated transmitters every second into a
# mosquitto broker of the run's own (a free loopback port, a config and persistence in a
# folder of the run's own), which is stopped (SIGTERM, its sessions saved) and started again every
# minute; a logger with a session the broker keeps (scripts/mqtt-logger.py, QoS 2) hears it. At
# the end it counts the readings polled against the readings received, and those received
# twice. Not part of the test command.
#   scripts/mqtt-soak.sh [MINUTES]   (default 60)
# BUILD_DIR (default build/release) holds orvell-cli and orvell-sim, built beforehand;
# BROKER_DOWN_S (default 5) is how long the broker stays away each minute.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
minutes=${1:-60}
build=${BUILD_DIR:-$root/build/release}
down=${BROKER_DOWN_S:-5}
cli="$build/cli/orvell-cli"
sim="$build/sim/orvell-sim"
logger_program=$root/scripts/mqtt-logger.py
for program in "$cli" "$sim" /usr/sbin/mosquitto "$logger_program"; do
    [[ -x $program ]] || { echo "mqtt-soak: $program is missing" >&2; exit 2; }
done
/usr/bin/python3 -c 'import paho.mqtt' 2>/dev/null || { echo "mqtt-soak: python3-paho-mqtt is missing" >&2; exit 2; }
run=$(mktemp -d /tmp/orvell-mqtt-soak.XXXXXX)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$run/mosquitto.conf" <<CONF
listener $port 127.0.0.1
user $(id -un)
allow_anonymous true
persistence true
persistence_location $run/
max_queued_messages 0
CONF
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [[ -n ${broker:-} ]] && kill "$broker" 2>/dev/null || true
}
trap cleanup EXIT
start_broker() {
    /usr/sbin/mosquitto -c "$run/mosquitto.conf" >>"$run/broker.log" 2>&1 &
    broker=$!
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return
        sleep 0.05
    done
    echo "mqtt-soak: the broker does not start" >&2
    exit 2
}
slaves=()
for address in $(seq 1 30); do slaves+=(--slave "$address"); done
"$sim" --link "$run/bus" "${slaves[@]}" --pace >"$run/sim.log" 2>&1 &
pids+=($!)
start_broker
"$logger_program" "$port" 'orvell/soak/+' soak-logger >"$run/received.txt" 2>"$run/sub.log" &
logger=$!
pids+=($logger)
for _ in $(seq 600); do
    grep -q subscribed "$run/sub.log" && break
    sleep 0.1
done
grep -q subscribed "$run/sub.log" || { echo "mqtt-soak: the logger does not subscribe" >&2; exit 2; }
"$cli" watch "$run/bus" $(seq 1 30) --period-ms 1000 --timeout-ms 300 --mqtt "mqtt://127.0.0.1:$port" \
    --mqtt-bus soak --mqtt-qos 2 --mqtt-drain 30 >"$run/polled.txt" 2>"$run/watch.log" &
watch=$!
echo "mqtt-soak: $minutes min in $run, the broker away ${down} s each minute"
started=$(date +%s)
end=$((started + minutes * 60))
restarts=0
while (($(date +%s) + 60 <= end)); do
    sleep $((60 - down))
    kill "$broker"; wait "$broker" || true
    sleep "$down"
    start_broker
    restarts=$((restarts + 1))
done
sleep $((end - $(date +%s) > 0 ? end - $(date +%s) : 0))
kill -TERM "$watch"
status=0
wait "$watch" || status=$?
sleep 3
kill "$logger"; wait "$logger" 2>/dev/null || true
rounds=$(wc -l <"$run/polled.txt")
polled=$((rounds * 30))
# The watch writes a round's line once the round is whole: the readings of a round that the end
# cut short went out, but no line says they were polled. They are counted apart.
cut -c1-24 "$run/polled.txt" >"$run/round-times.txt"
grep '"time"' "$run/received.txt" >"$run/readings.txt" || true
grep -F -f "$run/round-times.txt" "$run/readings.txt" >"$run/in-rounds.txt" || true
received=$(wc -l <"$run/in-rounds.txt")
unique=$(sort -u "$run/in-rounds.txt" | wc -l)
cut_short=$(($(wc -l <"$run/readings.txt") - received))
answered=$(grep -c '"pressure"' "$run/in-rounds.txt" || true)
# Per instrument, each reading's time after the one before.
disordered=$(sed 's/^\([^ ]*\) {"time":"\([^"]*\)".*/\1 \2/' "$run/readings.txt" |
    awk '$2 <= last[$1] { n++ } { last[$1] = $2 } END { print n + 0 }')
echo "mqtt-soak: $(( $(date +%s) - started )) s, $restarts broker restarts, watch exit status $status"
echo "mqtt-soak: readings polled $polled ($rounds rounds of 30), received $received" \
    "($unique distinct, $((received - unique)) twice, $disordered out of order;" \
    "$answered with a value), and $cut_short of a round the end cut short"
echo "mqtt-soak: what the watch said:"; sed 's/^/  /' "$run/watch.log"
[[ $polled -eq $unique && $received -eq $unique && $disordered -eq 0 && $status -eq 0 ]]
