#!/usr/bin/env bash
# A longer fuzzing run that keeps its corpus between runs, so each run goes on
# from where the last one stopped. Prints executions and coverage as it goes
# and the totals at the end.
#   scripts/fuzz-long.sh [BUILD_DIR] [SECONDS]
# Defaults: build/fuzz, 3600 seconds; the corpus lives in BUILD_DIR/corpus.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$(realpath -m "${1:-$root/build/fuzz}")
exec "$root/scripts/fuzz-smoke.sh" "$dir" "${2:-3600}" "$dir/corpus"
