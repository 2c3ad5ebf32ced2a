#!/usr/bin/env bash
# The run command: installs what is missing, builds, starts a simulated bus of
# pressure transmitters linked as COM1 in a port folder of its own, and starts
# the tool on it. The simulator ends with the tool.
#
# In the tool: drop down "端口号", keep COM1, press "打开", then "搜索".
#
# On a machine without a display the tool runs under Xvfb for a while
# (ORVELL_HEADLESS_SECONDS, default 15), a screenshot is saved to
# build/run-screenshot.png, and the tool is closed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/build.sh release OrvellModbusConfig orvell-sim

app="$root/build/release/app/OrvellModbusConfig"
sim="$root/build/release/sim/orvell-sim"

# A port folder of our own: the user's ~/.config is never touched.
demo=$(mktemp -d "${TMPDIR:-/tmp}/orvell-demo.XXXXXX")
export XDG_CONFIG_HOME="$demo/config"
ports="$XDG_CONFIG_HOME/OrvellModbusConfig/ports"
mkdir -p "$ports"

sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$demo"
}
trap cleanup EXIT

"$sim" --link "$ports/COM1" --slave 3 --slave 17:pressure=250.0 --slave 42:pressure=1.013 \
    --slave 120:pressure=16.5 --exit-with-pid $$ --log "$demo/bus.log" &
sim_pid=$!
for _ in $(seq 100); do
    [ -e "$ports/COM1" ] && break
    sleep 0.05
done
echo "Simulated bus on COM1: transmitters at 3, 17, 42 and 120 (traffic log: $demo/bus.log)."

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    "$app"
    exit 0
fi

seconds=${ORVELL_HEADLESS_SECONDS:-15}
shot="$root/build/run-screenshot.png"
echo "No display here: running the tool under Xvfb for $seconds s; screenshot: $shot"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$1" &
    app=$!
    sleep "$2"
    import -window root "$3"
    kill -TERM "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    exit 0
' _ "$app" "$seconds" "$shot"
echo "Screenshot saved: $shot"
