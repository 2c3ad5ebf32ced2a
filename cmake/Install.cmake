# Installing the tool as Linux software: the program, its command-line
# companion and the simulated bus in bin/, the desktop entry and the icon where desktops look for them, and a
# Debian package of all that built by CPack (cpack in the build folder).
include(GNUInstallDirs)

install(TARGETS OrvellModbusConfig orvell-cli orvell-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The trend page's module, which the program loads when the page is first shown.
install(TARGETS orvell_trend_page LIBRARY DESTINATION ${ORVELL_TREND_PAGE_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/res/OrvellModbusConfig.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Icon 128 is the resource's number; the picture is 256 by 256 pixels.
install(FILES ${PROJECT_SOURCE_DIR}/res/icons/128.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
    RENAME OrvellModbusConfig.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvell-modbus-config)
set(CPACK_PACKAGE_CONTACT "Orvell service tools <service-tools@orvell.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "service tool for Modbus RTU pressure transmitters on RS-485")
set(CPACK_PACKAGE_DESCRIPTION [[
Searches an RS-485 bus for pressure transmitters (slave addresses 1 to 247),
reads and writes an instrument's parity and baud rate, changes its slave
address, and watches one instrument's pressure live or all instruments found
side by side. With orvell-cli, the same from the command line for batch
commissioning, checks over SSH and finding an instrument whose baud rate and
parity are unknown, and orvell-sim, a simulated bus of pressure transmitters on a
pseudo-terminal, for trying and teaching the tool without hardware.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The libraries the programs link (Qt 6 Widgets, Gui with its X11 platform
# plugin, Core, the C++ runtime) come from dpkg-shlibdeps. Named here: what no
# binary links, a font with Chinese characters, since every text the operator
# sees is Chinese.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
# Wayland desktops run the window natively with it, through XWayland without.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
include(CPack)
