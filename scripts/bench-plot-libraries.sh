#!/usr/bin/env bash
# The two plotting libraries for the trend page measured side by side (bench/plot_library_bench.cpp):
# start-up to the first frame and resident memory, each in a process of its own linked to that
# library alone, beside a program that draws an empty widget; then the redraw of 24 instruments
# with 1 minute and with 24 hours of history, every value handed to the library and a minimum and
# maximum per pixel column. Offscreen, each start-up taken 5 times. Not part of the test command.
#   scripts/bench-plot-libraries.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir="$root/build/bench"
cmake -G Ninja -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORVELL_BUILD_TESTS=OFF \
    -DORVELL_BUILD_BENCH=ON >/dev/null
ninja -C "$dir" plot_bench_none plot_bench_qcustomplot plot_bench_charts >/dev/null
export QT_QPA_PLATFORM=offscreen
run() { ORVELL_LAUNCH_NS=$(date +%s%N) "$dir/bench/plot_bench_$1" "${@:2}"; }
for library in none qcustomplot charts; do
    for _ in 1 2 3 4 5; do run "$library" --minutes 1 --redraws 1; done
done
for library in qcustomplot charts; do
    for minutes in 1 1440; do
        run "$library" --minutes "$minutes" --redraws 30
        run "$library" --minutes "$minutes" --redraws 30 --reduced
    done
done
