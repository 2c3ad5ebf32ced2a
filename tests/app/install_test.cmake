# Installs the build into a staging folder as a package would (prefix /usr)
# and checks that the programs, the desktop entry and the icon are where
# desktops and shells look for them, and that they work there.
#   cmake -DBUILD_DIR=... -DSTAGE=... [-DDESKTOP_FILE_VALIDATE=...] -P install_test.cmake
file(REMOVE_RECURSE ${STAGE})
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD_DIR}
        --prefix /usr
    RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

set(usr ${STAGE}/usr)
foreach(file
        bin/OrvellModbusConfig
        bin/orvell-sim
        bin/orvell-cli
        share/applications/OrvellModbusConfig.desktop
        share/icons/hicolor/256x256/apps/OrvellModbusConfig.png)
    if(NOT EXISTS ${usr}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

execute_process(COMMAND ${usr}/bin/orvell-sim --help
    RESULT_VARIABLE helped OUTPUT_VARIABLE help)
if(NOT helped EQUAL 0 OR NOT help MATCHES "Usage: orvell-sim")
    message(FATAL_ERROR "installed orvell-sim --help: ${helped}\n${help}")
endif()

execute_process(COMMAND ${usr}/bin/orvell-cli --help
    RESULT_VARIABLE helped OUTPUT_VARIABLE help)
if(NOT helped EQUAL 0 OR NOT help MATCHES "Usage: orvell-cli")
    message(FATAL_ERROR "installed orvell-cli --help: ${helped}\n${help}")
endif()

# The entry starts the installed program by name and shows the installed icon.
file(READ ${usr}/share/applications/OrvellModbusConfig.desktop entry)
if(NOT entry MATCHES "\nExec=OrvellModbusConfig\n" OR NOT entry MATCHES "\nIcon=OrvellModbusConfig\n")
    message(FATAL_ERROR "the desktop entry does not name the program and its icon:\n${entry}")
endif()
if(DESKTOP_FILE_VALIDATE)
    execute_process(
        COMMAND ${DESKTOP_FILE_VALIDATE} ${usr}/share/applications/OrvellModbusConfig.desktop
        RESULT_VARIABLE valid OUTPUT_VARIABLE complaints ERROR_VARIABLE complaints)
    if(NOT valid EQUAL 0 OR NOT complaints STREQUAL "")
        message(FATAL_ERROR "desktop-file-validate: ${complaints}")
    endif()
endif()
file(REMOVE_RECURSE ${STAGE})
