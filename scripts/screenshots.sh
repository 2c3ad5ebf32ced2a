#!/usr/bin/env bash
# Takes a picture of the main window on each page under a virtual X display (the trend page
# after a hold test on the simulated bus),
# at each device scale: OUT_DIR/scale1/ as on an ordinary screen, OUT_DIR/scale2/
# as on a high-DPI screen (QT_SCALE_FACTOR=2, every pixel doubled).
# Usage: scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
#   BUILD_DIR  a configured build of the project (default: build)
#   OUT_DIR    where the scale folders go (default: docs/screenshots)
#   ORVELL_SCREENSHOT_SCALES  the scales to render (default: "1 2")
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/docs/screenshots}"
scales="${ORVELL_SCREENSHOT_SCALES:-1 2}"

cmake --build "$build" --target orvell_screenshots orvell_trend_screenshot
# The tool's own settings folder stays out of the user's.
XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
for scale in $scales; do
    mkdir -p "$out/scale$scale"
    # The screen holds the window at scale 2 with room to spare.
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" xvfb-run -a -s "-screen 0 2560x1600x24" \
        "$build/tools/orvell_screenshots" "$out/scale$scale"
    # The trend page after a hold test on the simulated bus (about a minute and a half).
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" xvfb-run -a -s "-screen 0 2560x1600x24" \
        "$build/tests/e2e/orvell_trend_screenshot" "$out/scale$scale/7-trend-hold.png"
done
