#!/usr/bin/env bash
# The test command: installs what is missing, builds, and passes every test.
# Run as root on a fresh Debian 12 machine (or as a user once the packages are there).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
scripts/install-deps.sh

run_suite() {
    local flavour=$1
    echo "=== $flavour: build"
    scripts/build.sh "$flavour"
    echo "=== $flavour: tests"
    ctest --test-dir "build/$flavour" --output-on-failure -j "$(nproc)"
}

echo "=== fuzz: a short run of the protocol fuzzer"
scripts/fuzz-smoke.sh build/fuzz 30

run_suite release
