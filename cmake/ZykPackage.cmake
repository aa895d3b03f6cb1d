# The installed layout and its Debian package (cpack -G DEB).
# The program folder <prefix>/lib/zykcfg holds the executables, the shipped data.db and the plug-ins dropped
# beside them, as a build folder does; <prefix>/bin links to the programs. A user who cannot write the program
# folder gets Cfg.ini, Language.ini and a copy of data.db in ~/.config/zykcfg.
set(ZYK_INSTALL_APPDIR lib/zykcfg)
set(ZYK_PROGRAMS zykcfg zykcfg-cli zykcfg-modsim)
install(TARGETS ${ZYK_PROGRAMS} RUNTIME DESTINATION ${ZYK_INSTALL_APPDIR})
install(FILES ${ZYK_OUTPUT_DIR}/data.db DESTINATION ${ZYK_INSTALL_APPDIR})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin-links)
foreach(program IN LISTS ZYK_PROGRAMS)
  file(CREATE_LINK ../${ZYK_INSTALL_APPDIR}/${program} ${CMAKE_BINARY_DIR}/bin-links/${program} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/bin-links/${program} DESTINATION bin)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/zykcfg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zykcfg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ZykCfg developers <zykcfg@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for network device servers")
set(CPACK_PACKAGE_DESCRIPTION "Finds network device servers on the LAN, reads and writes their parameters with AT
commands over UDP or a serial port, and upgrades their firmware over BOOTP and TFTP.
zykcfg is the desktop program, zykcfg-cli its headless companion and zykcfg-modsim
a module simulator for trying both without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The shared libraries the programs link (Qt, SQLite), found by dpkg-shlibdeps; Qt's platform plug-ins for the
# window, and setcap for the post-install step.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libcap2-bin")
# Chinese captions, the toolbar's icon theme, and Qt's SVG support for the window's own icon.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, adwaita-icon-theme, libqt6svg6")
set(CPACK_STRIP_FILES TRUE)
set(ZYK_INSTALL_APPDIR_FULL ${CPACK_PACKAGING_INSTALL_PREFIX}/${ZYK_INSTALL_APPDIR})
configure_file(${CMAKE_SOURCE_DIR}/packaging/postinst.in ${CMAKE_BINARY_DIR}/packaging/postinst @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
