# Precompiled headers: the headers that every file of a kind includes are parsed
# once per build instead of once per file. The standard library for the plain C++
# libraries and programs; Qt Widgets for the window layer, the pages, the application
# and the widget tests; GoogleTest for every test.
# A target takes a header built for targets with the same compile options
# (target_precompile_headers(... REUSE_FROM ...)).
set(ORVELL_PCH_STD <algorithm> <array> <atomic> <chrono> <cstdint> <functional> <optional>
    <string> <vector>)
set(ORVELL_PCH_QT ${ORVELL_PCH_STD} <QApplication> <QComboBox> <QLineEdit> <QProgressBar>
    <QPushButton> <QString> <QTreeWidget> <QWidget>)
set(ORVELL_PCH_GTEST ${ORVELL_PCH_STD} <gmock/gmock.h> <gtest/gtest.h>)

# orvell_use_plain_pch(TARGET): the plain C++ libraries and programs (protocol core, serial
# class, simulated bus, command line) spend most of their build parsing the standard
# library; built with clang (scripts/build.sh, the fuzzing build) they take it precompiled,
# which halves their build. GCC reads its precompiled header whole into every file, which
# for these small files costs about what it saves, so the GCC builds go without.
set(ORVELL_PCH_PLAIN ${ORVELL_PCH_STD} <charconv> <filesystem> <memory> <mutex> <span>
    <string_view> <system_error> <thread>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Built from a file that holds nothing else, with the options those targets have.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/plain_pch.cpp CONTENT "")
    add_library(orvell_plain_pch OBJECT ${CMAKE_BINARY_DIR}/plain_pch.cpp)
    target_precompile_headers(orvell_plain_pch PRIVATE ${ORVELL_PCH_PLAIN})
endif()
function(orvell_use_plain_pch target)
    if(TARGET orvell_plain_pch)
        target_precompile_headers(${target} REUSE_FROM orvell_plain_pch)
    endif()
endfunction()
