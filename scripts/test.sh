#!/usr/bin/env bash
# The test command: installs what is missing, builds, and passes every test: the whole suite
# in the release build, then under the sanitizers the tests in which they can see a fault
# (asan, tsan; tests/CMakeLists.txt says which), the Windows build under Wine, and a short
# fuzzing run.
# Run as root on a fresh Debian 12 machine (or as a user once the packages are there).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/install-deps.sh scripts/packages-windows.txt

# Most of the suite's time is spent waiting on the simulated bus in real time: an end-to-end
# test keeps a few percent of a core busy. Eight release tests at once kept 0.43 of a core busy
# on two cores (their processor time over the stage's), so six run at once for each core there;
# under the sanitizers, whose processes take longer to start and run, eight at once kept 1.1
# cores busy, so four for each core.
release_jobs=$((6 * $(nproc)))
sanitizer_jobs=$((4 * $(nproc)))

# stage NAME COMMAND...: runs one stage and says how long it took.
stage() {
    local name=$1 start=$SECONDS
    shift
    echo "=== $name"
    "$@"
    echo "=== $name: $((SECONDS - start)) s"
}

# While a stage's tests run, they leave about a core idle; the next stage's build takes it:
# one compiler at a time, in the idle scheduling class, so that the tests always find a core
# and are never kept waiting for one. (Builds beside the tests on every core made their
# waits on the bus miss.) When the tests end, that build is stopped and finished on every
# core as a stage of its own, which prints what it did.
beside=0
build_beside() {
    set -m
    chrt --idle 0 "$@" >"$root/build/beside.log" 2>&1 &
    beside=$!
    set +m
}
stop_beside() {
    kill -INT -- -"$beside" 2>/dev/null || true
    wait "$beside" 2>/dev/null || true
}
# Waits for what runs beside to end by itself, shows what it printed, and passes on its status.
finish_beside() {
    local status=0
    wait "$beside" || status=$?
    cat "$root/build/beside.log"
    return "$status"
}
trap 'kill -- -"$beside" 2>/dev/null || true' EXIT

stage "release: build" scripts/build.sh release

build_beside scripts/build.sh asan -j1
stage "release: tests" ctest --test-dir build/release --output-on-failure -j "$release_jobs"
stop_beside

# The tests labelled bytes or threads under AddressSanitizer + UndefinedBehaviorSanitizer
# (LeakSanitizer included).
# A report ends the process with a non-zero status (ASan exits 1, LSan 23, UBSan halts on its
# first report), so the test that saw it fails; the tests that start orvell-sim check its exit
# status, so a report there fails them too. No suppressions: the suite runs without a report.
stage "asan: build" scripts/build.sh asan
build_beside scripts/build.sh tsan -j1
(
    export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    stage "asan: tests" ctest --test-dir build/asan --output-on-failure -j "$sanitizer_jobs"
)
stop_beside

# The tests labelled threads under ThreadSanitizer; a report ends the process with status 66.
# Qt is not built with the sanitizer: tests/sanitizers/tsan.supp says which of Qt's own calls
# are ignored, and why.
stage "tsan: build" scripts/build.sh tsan
build_beside scripts/test-windows.sh build -j1
(
    export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
    stage "tsan: tests" ctest --test-dir build/tsan --output-on-failure -j "$sanitizer_jobs"
)
stop_beside

# The protocol core, the serial class and orvell-cli cross-built for Windows and tested under
# Wine against the simulated bus. Beside those tests, as beside the others, on one core in the
# idle scheduling class: a short run of the protocol fuzzer (built first), waited for after them.
# Its regression inputs (fuzz/corpus) are replayed first; then 10 s of new inputs, as the whole
# command is held to 15 minutes. scripts/fuzz-long.sh runs it for as long as wanted.
build_beside taskset -c "$(($(nproc) - 1))" scripts/fuzz-smoke.sh build/fuzz 10
stage "windows" scripts/test-windows.sh
stage "fuzz: a short run of the protocol fuzzer" finish_beside
