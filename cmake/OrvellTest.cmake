# Test helpers shared by every test folder.
set(ORVELL_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH ORVELL_ROOT)
find_package(GTest REQUIRED)
include(GoogleTest)

# orvell_add_test(NAME SOURCES ... LIBS ... [QT])
# One test executable per unit. QT: the executable gets a main that creates a
# QApplication on the offscreen platform, so widget tests need no display.
function(orvell_add_test name)
    cmake_parse_arguments(T "QT" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    if(T_QT)
        target_sources(${name} PRIVATE ${ORVELL_ROOT}/tests/support/qt_test_main.cpp)
        target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Widgets GTest::gtest GTest::gmock)
    else()
        target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
    endif()
    target_compile_definitions(${name} PRIVATE
        ORVELL_SOURCE_DIR="${ORVELL_ROOT}"
        ORVELL_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()

