#!/usr/bin/env bash
# Configures and builds one flavour of the project into build/<flavour>.
#   scripts/build.sh release|asan|tsan [ninja targets...]
# release: optimised with debug info, warnings as errors; every test.
# asan:    AddressSanitizer + UndefinedBehaviorSanitizer; the tests labelled bytes or threads.
# tsan:    ThreadSanitizer; the tests labelled threads.
# Which tests a sanitizer build runs is said in tests/CMakeLists.txt.
# Every flavour is built with clang, which builds this project with its tests in well under
# half the time GCC 12 takes (92 s against 242 s for the release flavour on two cores). GCC
# builds the protocol core, the serial class and orvell-cli for Windows
# (scripts/test-windows.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
flavour=${1:-release}
shift || true
dir="$root/build/$flavour"
# The libraries and programs are built a few files at a time (unity build), which takes a
# sixth off a whole build; each test is built file by file (cmake/OrvellTest.cmake).
common=(-G Ninja -S "$root" -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DORVELL_WERROR=ON
    -DCMAKE_UNITY_BUILD=ON)
# lld links a test in a quarter of the time the default linker takes.
link="-fuse-ld=lld"
# Sanitizer builds: assertions on, light optimisation, and line tables only,
# which are all a report needs for its file and line.
sanitized="-O1 -gline-tables-only -fno-omit-frame-pointer"
case "$flavour" in
    release)
        cmake "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXE_LINKER_FLAGS="$link" \
            -DORVELL_SANITIZER_SUITE= >/dev/null
        ;;
    asan)
        cmake "${common[@]}" -DCMAKE_BUILD_TYPE= \
            -DCMAKE_CXX_FLAGS="$sanitized -fsanitize=address,undefined -fno-sanitize-recover=undefined" \
            -DCMAKE_EXE_LINKER_FLAGS="$link -fsanitize=address,undefined" \
            -DORVELL_SANITIZER_SUITE=asan >/dev/null
        ;;
    tsan)
        cmake "${common[@]}" -DCMAKE_BUILD_TYPE= \
            -DCMAKE_CXX_FLAGS="$sanitized -fsanitize=thread" \
            -DCMAKE_EXE_LINKER_FLAGS="$link -fsanitize=thread" \
            -DORVELL_SANITIZER_SUITE=tsan >/dev/null
        ;;
    *)
        echo "unknown flavour: $flavour (release, asan or tsan)" >&2
        exit 2
        ;;
esac
ninja -C "$dir" "$@"
