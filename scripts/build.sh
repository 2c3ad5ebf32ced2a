#!/usr/bin/env bash
# Configures and builds one flavour of the project into build/<flavour>.
#   scripts/build.sh release|asan|tsan [ninja targets...]
# release: optimised with debug info, warnings as errors.
# asan:    AddressSanitizer + UndefinedBehaviorSanitizer (clang).
# tsan:    ThreadSanitizer (clang).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
flavour=${1:-release}
shift || true
dir="$root/build/$flavour"
common=(-G Ninja -S "$root" -B "$dir" -DORVELL_WERROR=ON)
# Sanitizer builds: assertions on, light optimisation, and line tables only,
# which are all a report needs for its file and line.
sanitized="-O1 -gline-tables-only -fno-omit-frame-pointer"
case "$flavour" in
    release)
        cmake "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        ;;
    asan)
        cmake "${common[@]}" -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_COMPILER=clang++ \
            -DCMAKE_CXX_FLAGS="$sanitized -fsanitize=address,undefined -fno-sanitize-recover=undefined" \
            -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
        ;;
    tsan)
        cmake "${common[@]}" -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_COMPILER=clang++ \
            -DCMAKE_CXX_FLAGS="$sanitized -fsanitize=thread" \
            -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
        ;;
    *)
        echo "unknown flavour: $flavour (release, asan or tsan)" >&2
        exit 2
        ;;
esac
ninja -C "$dir" "$@"
