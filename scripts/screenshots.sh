#!/usr/bin/env bash
# Takes a picture of the main window on each page under a virtual X display.
# Usage: scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
#   BUILD_DIR  a configured build of the project (default: build)
#   OUT_DIR    where the PNG files go (default: docs/screenshots)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/docs/screenshots}"

cmake --build "$build" --target orvell_screenshots
mkdir -p "$out"
# The tool's own settings folder stays out of the user's.
XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/tools/orvell_screenshots" "$out"
