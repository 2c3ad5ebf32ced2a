#!/usr/bin/env bash
# Builds the protocol fuzzer (clang, libFuzzer, AddressSanitizer, UBSan) in a
# build of its own and runs it for a fixed time. Fails on any crash, sanitizer
# report or broken property; the input that caused it is left in BUILD_DIR.
#   scripts/fuzz-smoke.sh [BUILD_DIR] [SECONDS] [CORPUS_DIR]
# Defaults: build/fuzz, 30 seconds, a fresh corpus under BUILD_DIR. Inputs in
# fuzz/corpus (regression cases) are always replayed first.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$(realpath -m "${1:-$root/build/fuzz}")
seconds=${2:-30}
corpus=${3:-}
source_dir=${ORVELL_FUZZ_SOURCE_DIR:-$root}  # another top level, for trying the scripts out

cmake -G Ninja -S "$source_dir" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DORVELL_BUILD_FUZZ=ON -DORVELL_BUILD_TESTS=OFF -DORVELL_WERROR=ON >/dev/null
ninja -C "$dir" protocol_fuzz

if [[ -z "$corpus" ]]; then
    corpus="$dir/smoke-corpus"
    rm -rf "$corpus"
fi
mkdir -p "$corpus"
seeds=()
if [[ -d "$root/fuzz/corpus" ]]; then
    seeds=("$root/fuzz/corpus")
fi

echo "=== protocol_fuzz for ${seconds}s, corpus $corpus"
# An input runs in well under a millisecond; 60 s only marks a hang. A lower limit
# fired falsely when a low-priority run went unscheduled on a busy machine.
"$dir/fuzz/protocol_fuzz" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$dir/" "$corpus" "${seeds[@]}"
