# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64).
# The compilers of the POSIX thread model: std::thread and std::mutex need them.
# Programs are linked statically, so that an .exe runs with no DLL beside it, and
# run under Wine where CMake runs what it built (tests).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVELL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVELL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVELL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVELL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVELL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian's wine64 keeps its launcher off PATH.
find_program(ORVELL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ORVELL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVELL_WINE})
endif()
