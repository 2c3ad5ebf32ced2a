#!/usr/bin/env bash
# The trend page's figures (docs/performance.md), not part of the test command:
#   - bench/trend_history_bench.cpp: 24 instruments' readings for 1 and 10 minutes, 1 and 24 hours,
#     fed in at speed: the memory they take, and the page's redraw following the newest reading
#     and with the whole history in view;
#   - bench/trend_startup_bench.cpp: the window's start-up to shown and its memory then, and the
#     page's first showing, beside the same program built from a copy of main (git archive),
#     the window before the trend page, run in turn in one run.
#   scripts/bench-trend.sh [RUNS]   (default 7 start-ups of each)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-7}
dir="$root/build/bench"
before="$root/build/bench-main"
cmake -G Ninja -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORVELL_BUILD_TESTS=OFF \
    -DORVELL_BUILD_BENCH=ON >/dev/null
ninja -C "$dir" trend_history_bench trend_startup_bench orvell_trend_page >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git -C "$root" archive main | tar -x -C "$scratch"
cp "$root/bench/trend_startup_bench.cpp" "$root/bench/process_figures.h" "$scratch/bench/"
printf '\nadd_executable(trend_startup_bench trend_startup_bench.cpp)\ntarget_link_libraries(trend_startup_bench PRIVATE orvell_app)\n' \
    >>"$scratch/bench/CMakeLists.txt"
cmake -G Ninja -S "$scratch" -B "$before" -DCMAKE_BUILD_TYPE=Release -DORVELL_BUILD_TESTS=OFF \
    -DORVELL_BUILD_BENCH=ON >/dev/null
ninja -C "$before" trend_startup_bench >/dev/null
export QT_QPA_PLATFORM=offscreen
for minutes in 1 10 60 1440; do
    "$dir/bench/trend_history_bench" --minutes "$minutes"
done
for _ in $(seq "$runs"); do
    echo "before: $(ORVELL_LAUNCH_NS=$(date +%s%N) "$before/bench/trend_startup_bench")"
    echo "after:  $(ORVELL_LAUNCH_NS=$(date +%s%N) "$dir/bench/trend_startup_bench")"
done
