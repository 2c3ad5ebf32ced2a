# orvell-cli opens libmosquitto only for watch --mqtt:
#  1. a start that does not publish (--version) loads no libmosquitto, by the dynamic loader's
#     own account (LD_DEBUG=libs);
#  2. with the library unloadable (the system's file hidden under /dev/null in a mount
#     namespace of the test's own) watch --mqtt refuses with status 2 and one line naming the
#     library, before it opens the port. Skipped where no user namespace can be made.
#   cmake -DPROGRAM=orvell-cli -DFOLDER=scratch -P mqtt_library_test.cmake
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=libs ${PROGRAM} --version
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE loader)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "orvell-cli --version ended with ${status}: ${loader}")
endif()
if(NOT loader MATCHES "find library=libc\\.so\\.6")
    message(FATAL_ERROR "the loader's account of --version names no libc: ${loader}")
endif()
if(loader MATCHES "libmosquitto")
    message(FATAL_ERROR "orvell-cli --version loads libmosquitto:\n${loader}")
endif()

execute_process(COMMAND /sbin/ldconfig -p OUTPUT_VARIABLE cache)
string(REGEX MATCH "libmosquitto\\.so\\.1 [^\n]*=> ([^\n]+)" found "${cache}")
set(library "${CMAKE_MATCH_1}")
if(NOT EXISTS "${library}")
    message(FATAL_ERROR "libmosquitto.so.1 is not in the loader's cache: ${cache}")
endif()
# Some containers make the namespace but refuse the mount in it: both are tried first.
execute_process(COMMAND unshare -rm sh -c "mount --bind /dev/null \"$0\"" ${library}
    RESULT_VARIABLE namespace_status OUTPUT_QUIET ERROR_QUIET)
if(NOT namespace_status EQUAL 0)
    message("no user namespace here: the refusal without the library is not tried")
    return()
endif()
set(port "${FOLDER}/no-such-port")
execute_process(COMMAND unshare -rm sh -c
        "mount --bind /dev/null \"$0\" && exec \"$1\" watch \"$2\" 1 --mqtt mqtt://127.0.0.1:1"
        ${library} ${PROGRAM} ${port}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 2)
    message(FATAL_ERROR "watch --mqtt without the library ended with ${status}: ${out}${err}")
endif()
if(NOT err MATCHES "^orvell-cli: --mqtt: the MQTT client library libmosquitto\\.so\\.1 cannot be loaded \\([^\n]+\\)\n$")
    message(FATAL_ERROR "watch --mqtt without the library said: ${err}")
endif()
