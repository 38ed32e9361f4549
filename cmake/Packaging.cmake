# Installation layout and the Debian packages. Included by the top-level
# CMakeLists.txt after every subdirectory, so all the programs' targets exist.
#
#   cmake --install BUILD --prefix /usr    (or bash scripts/package.sh)
#
# Two packages, one CPack component each: tk47m, the command-line tool (Qt
# Core and Qt Serial Port only), and tk47m-console, the window and the
# simulator. Neither needs the other: they share no library (each program
# links its parts statically), only the port map folder.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/ManPages.cmake)

# The simulator is left out where it is not built (Windows).
set(TK47_CONSOLE_PROGRAMS tk47m-console)
if(TARGET tk47m-sim)
  list(APPEND TK47_CONSOLE_PROGRAMS tk47m-sim)
endif()
# Every library they link is a system one: no $ORIGIN search path (which
# qt_standard_project_setup() would add) in the installed files.
set_target_properties(${TK47_CONSOLE_PROGRAMS} tk47m PROPERTIES INSTALL_RPATH "")
install(TARGETS ${TK47_CONSOLE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT console)
install(TARGETS tk47m RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)

# tk47m serve as a system service, in the tool's package: the unit
# (installed, neither enabled nor started), its user, and an example
# configuration that is the administrator's to change (a conffile).
if(UNIX AND NOT APPLE)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tk47m.service DESTINATION lib/systemd/system COMPONENT cli)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/serve.toml DESTINATION /etc/tk47m COMPONENT cli)
endif()

tk47_man_page(tk47m-console "configuration and test console for the TK47M-V temperature transmitter")
tk47_man_page(tk47m "read, write and find TK47M-V temperature transmitters over Modbus RTU")
if(TARGET tk47m-sim)
  tk47_man_page(tk47m-sim "simulated TK47M-V temperature transmitters on a pseudo-terminal")
endif()
foreach(program ${TK47_CONSOLE_PROGRAMS} tk47m)
  if(DEFINED TK47_MAN_PAGE_${program})
    if(program STREQUAL "tk47m")
      set(component cli)
    else()
      set(component console)
    endif()
    install(FILES ${TK47_MAN_PAGE_${program}} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endif()
endforeach()

# Desktop menus that read freedesktop.org entries and icon themes.
if(UNIX AND NOT APPLE)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tk47m-console.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT console)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tk47m-console.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT console)
endif()

set(TK47_PACKAGE_CONTACT "${TK47_COMPANY_NAME} <support@example.com>"
  CACHE STRING "Maintainer named in the Debian packages")

# Each package's documentation folder: a README for the installed programs
# (the project's README speaks of the source tree), the copyright and the
# changelog, compressed as Debian keeps it.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
if(UNIX AND NOT APPLE AND TK47_GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${TK47_GZIP} -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
    VERBATIM)
  add_custom_target(tk47-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  set(TK47_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
else()
  set(TK47_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
endif()
foreach(component cli console)
  if(component STREQUAL "cli")
    set(doc ${CMAKE_INSTALL_DATADIR}/doc/tk47m)
  else()
    set(doc ${CMAKE_INSTALL_DATADIR}/doc/tk47m-console)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${TK47_CHANGELOG} DESTINATION ${doc} COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.${component}.md DESTINATION ${doc}
    RENAME README.md COMPONENT ${component})
endforeach()
# The pictures the console's README shows, at the paths its links use.
install(FILES ${PROJECT_SOURCE_DIR}/docs/main-window.png ${PROJECT_SOURCE_DIR}/docs/advanced-view.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tk47m-console/docs COMPONENT console)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR ZIP)
endif()
set(CPACK_PACKAGE_NAME tk47m-console)
set(CPACK_PACKAGE_VENDOR "${TK47_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${TK47_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL cli console)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
# name_version_arch.deb, as Debian names its files.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TK47_WEB_ADDRESS}")
# Depends comes from the shared libraries each package's programs link
# (dpkg-shlibdeps), so it follows the build rather than a list kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME tk47m)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The postinst makes the service's user; added to what the libraries need.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS adduser)
set(CPACK_COMPONENT_CLI_DESCRIPTION
  "command-line tool for TK47M-V temperature transmitters
tk47m reads, writes, copies and finds TK47M-V transmitters, eight-channel
NTC-thermistor temperature transmitters that answer Modbus RTU on a serial
line, from scripts: temperatures, offsets, B values, resistances and line
settings, as a table or as JSON, with every write read back, profiles of a
unit's settings, detection of port and rate, and a logging watch; and
tk47m serve, a service that polls every unit on every line and publishes
to MQTT and Prometheus (a systemd unit, not enabled).")

set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME tk47m-console)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_SECTION electronics)
# The window's labels are Chinese: without a CJK face they show as boxes.
set(CPACK_DEBIAN_CONSOLE_PACKAGE_RECOMMENDS fonts-noto-cjk)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_SUGGESTS tk47m)
set(CPACK_COMPONENT_CONSOLE_DESCRIPTION
  "configuration and test console for the TK47M-V temperature transmitter
A desktop console for the TK47M-V, an eight-channel NTC-thermistor
temperature transmitter that answers Modbus RTU on a serial line: pick a
port and a rate, open it and press buttons to read temperatures and set
offsets, B values, the station address and the line settings, with every
frame logged as hex. With tk47m-sim, a simulated transmitter on a
pseudo-terminal, to try it without hardware.")
include(CPack)
