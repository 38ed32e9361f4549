# Installation layout and the Debian package. Included by the top-level
# CMakeLists.txt after every subdirectory, so all the programs' targets exist.
#
#   cmake --install BUILD --prefix /usr    (or bash scripts/package.sh)
include(GNUInstallDirs)

# The simulator is left out where it is not built (Windows); the command-line
# tool joins them once its target is part of the build.
set(TK47_PROGRAMS tk47m-console)
foreach(program tk47m-sim tk47m)
  if(TARGET ${program})
    list(APPEND TK47_PROGRAMS ${program})
  endif()
endforeach()
# Every library they link is a system one: no $ORIGIN search path (which
# qt_standard_project_setup() would add) in the installed files.
set_target_properties(${TK47_PROGRAMS} PROPERTIES INSTALL_RPATH "")
install(TARGETS ${TK47_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Desktop menus that read freedesktop.org entries and icon themes.
if(UNIX AND NOT APPLE)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tk47m-console.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tk47m-console.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
# The README with the pictures it shows, at the paths its links use.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.png")

set(TK47_PACKAGE_CONTACT "${TK47_COMPANY_NAME} <support@example.com>"
  CACHE STRING "Maintainer named in the Debian package")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR ZIP)
endif()
set(CPACK_PACKAGE_NAME tk47m-console)
set(CPACK_PACKAGE_VENDOR "${TK47_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${TK47_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration and test console for the TK47M-V temperature transmitter")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop console for the TK47M-V, an eight-channel NTC-thermistor temperature transmitter that answers Modbus RTU on a serial line, with tk47m-sim, a simulated transmitter on a pseudo-terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# name_version_arch.deb, as Debian names its files.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TK47_WEB_ADDRESS}")
# Depends comes from the shared libraries the programs link (dpkg-shlibdeps),
# so it follows the build rather than a list kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's labels are Chinese: without a CJK face they show as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-cjk)
include(CPack)
