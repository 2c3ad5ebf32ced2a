# Test helpers shared by every test folder.
set(ORVELL_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH ORVELL_ROOT)
find_package(GTest REQUIRED)
include(GoogleTest)

# The tests' own code is compiled without optimisation in every build: the code under test
# is in the libraries, built as the flavour says, while optimising the tests' matchers and
# tables took most of a build. In the release build it goes without debug information
# too, which takes a fifth off its compile: a failing test names its own file and line,
# and the sanitizer builds keep the line tables their reports need. Position-independent
# like Qt's code, so that one precompiled header fits every test, whether it links Qt or
# not.
set(ORVELL_TEST_CODE_OPTIONS -O0 $<$<CONFIG:RelWithDebInfo>:-g0> -fPIC)

# The main of the widget tests, built once and linked by each of them. Its
# precompiled header (Qt Widgets, GoogleTest) serves every widget test.
add_library(orvell_qt_test_main STATIC ${ORVELL_ROOT}/tests/support/qt_test_main.cpp)
target_link_libraries(orvell_qt_test_main PUBLIC Qt6::Widgets GTest::gtest GTest::gmock)
target_compile_options(orvell_qt_test_main PRIVATE ${ORVELL_TEST_CODE_OPTIONS})
target_precompile_headers(orvell_qt_test_main PRIVATE ${ORVELL_PCH_QT} ${ORVELL_PCH_GTEST})

# The precompiled header of the tests without widgets: GoogleTest and the standard
# library. The file it is built with holds nothing else.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/test_pch.cpp CONTENT "")
add_library(orvell_test_pch OBJECT ${CMAKE_CURRENT_BINARY_DIR}/test_pch.cpp)
target_link_libraries(orvell_test_pch PRIVATE GTest::gtest GTest::gmock)
target_compile_options(orvell_test_pch PRIVATE ${ORVELL_TEST_CODE_OPTIONS})
target_precompile_headers(orvell_test_pch PRIVATE ${ORVELL_PCH_GTEST})

# Child processes of the tests that start a program of ours.
add_library(orvell_child_process STATIC ${ORVELL_ROOT}/tests/support/child_process.cpp)
target_compile_options(orvell_child_process PRIVATE ${ORVELL_TEST_CODE_OPTIONS})

# The labels each sanitizer build runs (tests/CMakeLists.txt).
set(ORVELL_SUITE_LABELS_asan bytes threads)
set(ORVELL_SUITE_LABELS_tsan threads)

# orvell_add_test(NAME SOURCES ... LIBS ... [QT])
# One test executable per unit. QT: the executable gets a main that creates a
# QApplication on the offscreen platform, so widget tests need no display.
# A sanitizer build leaves the tests it does not run out of its build.
function(orvell_add_test name)
    cmake_parse_arguments(T "QT" "" "SOURCES;LIBS" ${ARGN})
    orvell_test_label(label ${name})
    set(exclude)
    if(ORVELL_SANITIZER_SUITE AND NOT label IN_LIST ORVELL_SUITE_LABELS_${ORVELL_SANITIZER_SUITE})
        set(exclude EXCLUDE_FROM_ALL)
    endif()
    add_executable(${name} ${exclude} ${T_SOURCES})
    # A test's files are its own tables and fixtures, each with names of its own.
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    target_compile_options(${name} PRIVATE ${ORVELL_TEST_CODE_OPTIONS})
    if(T_QT)
        target_link_libraries(${name} PRIVATE ${T_LIBS} orvell_qt_test_main)
        target_precompile_headers(${name} REUSE_FROM orvell_qt_test_main)
    else()
        target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
        target_precompile_headers(${name} REUSE_FROM orvell_test_pch)
    endif()
    target_compile_definitions(${name} PRIVATE
        ORVELL_SOURCE_DIR="${ORVELL_ROOT}"
        ORVELL_BINARY_DIR="${PROJECT_BINARY_DIR}")
    if(exclude)
        return()
    endif()
    set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
    if(label)
        list(APPEND properties LABELS ${label})
    endif()
    if(label STREQUAL "real_time")
        # Started first, so that the other tests run beside its waits.
        list(APPEND properties COST 1000)
    endif()
    if(label STREQUAL "bytes")
        # Tables of plain decisions on one thread, each case over in a millisecond: one
        # process runs them all. A process of their own for each case cost more than the
        # cases themselves, most of all under the sanitizers, whose start-up is slow. A
        # failure still names its case in the output.
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ${properties})
    else()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
    endif()
endfunction()
