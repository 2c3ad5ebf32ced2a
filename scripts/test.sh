#!/usr/bin/env bash
# The test command: installs what is missing, builds, and passes every test: a short
# fuzzing run, the whole suite in the release build, the Windows build under Wine, then
# under the sanitizers the tests in which they can see a fault (asan, tsan;
# tests/CMakeLists.txt says which).
# Run as root on a fresh Debian 12 machine (or as a user once the packages are there).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
scripts/install-deps.sh

# Most of the suite's time is spent waiting on the simulated bus in real time: an end-to-end
# test keeps a few percent of a core busy, under the sanitizers too. So four tests run at once
# for each core.
jobs=$((4 * $(nproc)))

# stage NAME COMMAND...: runs one stage and says how long it took.
stage() {
    local name=$1 start=$SECONDS
    shift
    echo "=== $name"
    "$@"
    echo "=== $name: $((SECONDS - start)) s"
}

run_suite() {
    local flavour=$1
    stage "$flavour: build" scripts/build.sh "$flavour"
    stage "$flavour: tests" ctest --test-dir "build/$flavour" --output-on-failure -j "$jobs"
}

stage "fuzz: a short run of the protocol fuzzer" scripts/fuzz-smoke.sh build/fuzz 30

run_suite release

# The protocol core, the serial class and orvell-cli cross-built for Windows and tested under
# Wine against the simulated bus.
stage "windows" scripts/test-windows.sh

# The tests labelled bytes or threads under AddressSanitizer + UndefinedBehaviorSanitizer (LeakSanitizer
# included).
# A report ends the process with a non-zero status (ASan exits 1, LSan 23, UBSan halts on its
# first report), so the test that saw it fails; the tests that start orvell-sim check its exit
# status, so a report there fails them too. No suppressions: the suite runs without a report.
(
    export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    run_suite asan
)

# The tests labelled threads under ThreadSanitizer; a report ends the process with status 66. Qt is not
# built with the sanitizer: tests/sanitizers/tsan.supp says which of Qt's own calls are
# ignored, and why.
(
    export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
    run_suite tsan
)
