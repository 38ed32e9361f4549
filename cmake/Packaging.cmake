# Installation layout and the Debian packages. Included by the top-level
# CMakeLists.txt after every subdirectory, so all the programs' targets exist.
#
#   cmake --install BUILD --prefix /usr    (or bash scripts/package.sh)
#
# Two packages, one CPack component each: tk47m, the command-line tool (Qt
# Core, Qt Serial Port and Qt Network), and tk47m-console, the window and
# the simulator. Neither needs the other: they share no library (each program
# links its parts statically), only the port map folder.
#
# The same two packages come from the Debian source package in debian/
# (dpkg-buildpackage), whose rules install these components. What both ways
# share is written once, in debian/: the control fields (descriptions,
# sections, relations, maintainer), the changelog and the copyright file.
include(GNUInstallDirs)

# The time every packaged file carries, as Debian's reproducible builds
# define it: SOURCE_DATE_EPOCH from the environment, or else the date of
# debian/changelog's newest entry, as dpkg-buildpackage sets it. The manual
# pages take their date from it, and cpack (CPackProjectConfig.cmake) the
# time stamps in the packages, so two builds of one tree give the same bytes
# whoever runs them and when.
set(TK47_DEBIAN_CHANGELOG ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TK47_DEBIAN_CHANGELOG})
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TK47_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_program(TK47_DPKG_PARSECHANGELOG dpkg-parsechangelog)
  if(TK47_DPKG_PARSECHANGELOG)
    execute_process(COMMAND ${TK47_DPKG_PARSECHANGELOG} -l ${TK47_DEBIAN_CHANGELOG} -STimestamp
      OUTPUT_VARIABLE TK47_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
endif()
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

# tk47_debian_field(OUT PACKAGE FIELD [OPTIONAL]): FIELD of PACKAGE's
# paragraph in debian/control ("" for the source paragraph), continuation
# lines joined by newlines with their leading space (and " ." for an empty
# line) taken off; other fields than Description on one line, a relation
# list's trailing comma dropped. A missing field is an error, or with
# OPTIONAL empty.
set(TK47_DEBIAN_CONTROL_FILE ${PROJECT_SOURCE_DIR}/debian/control)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TK47_DEBIAN_CONTROL_FILE})
file(READ ${TK47_DEBIAN_CONTROL_FILE} TK47_DEBIAN_CONTROL)
function(tk47_debian_field out package field)
  set(text "\n${TK47_DEBIAN_CONTROL}\n")
  if(NOT package STREQUAL "")
    string(FIND "${text}" "\nPackage: ${package}\n" start)
    if(start LESS 0)
      message(FATAL_ERROR "debian/control has no package ${package}")
    endif()
    string(SUBSTRING "${text}" ${start} -1 text)
  endif()
  # The paragraph ends at the first empty line after its first line.
  string(SUBSTRING "${text}" 1 -1 rest)
  string(FIND "${rest}" "\n\n" end)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${text}" 0 ${end} text)
  if(NOT text MATCHES "\n${field}:([^\n]*(\n[ \t][^\n]*)*)")
    if(ARGV3 STREQUAL "OPTIONAL")
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    message(FATAL_ERROR "debian/control: package '${package}' has no field ${field}")
  endif()
  set(value "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\n \\.(\n|$)" "\n\n" value "${value}")
  string(REGEX REPLACE "\n[ \t]" "\n" value "${value}")
  string(STRIP "${value}" value)
  if(NOT field STREQUAL "Description")
    string(REGEX REPLACE "[ \t]*\n[ \t]*" " " value "${value}")
    string(REGEX REPLACE ",$" "" value "${value}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

tk47_debian_field(TK47_DEBIAN_MAINTAINER "" Maintainer)
set(TK47_PACKAGE_CONTACT "${TK47_DEBIAN_MAINTAINER}"
  CACHE STRING "Maintainer named in the Debian packages")

# The changelog's newest entry names the version: it must be the project's.
file(STRINGS ${TK47_DEBIAN_CHANGELOG} TK47_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT TK47_CHANGELOG_TOP MATCHES "^tk47m-console \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog's newest entry (${TK47_CHANGELOG_TOP}) is not for version ${PROJECT_VERSION}")
endif()

# Each package's documentation folder: a README for the installed programs
# (the project's README speaks of the source tree), the copyright and the
# changelog, compressed as Debian keeps it (gzip -9n: no name or time stamp
# inside, the same bytes on every build). dh_installchangelogs would make the
# same file; debian/rules leaves it to these rules.
if(UNIX AND NOT APPLE AND TK47_GZIP)
  set(TK47_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${TK47_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E copy ${TK47_DEBIAN_CHANGELOG} ${CMAKE_BINARY_DIR}/packaging/changelog
    COMMAND ${TK47_GZIP} -9nf ${CMAKE_BINARY_DIR}/packaging/changelog
    DEPENDS ${TK47_DEBIAN_CHANGELOG}
    VERBATIM)
  add_custom_target(tk47-changelog ALL DEPENDS ${TK47_CHANGELOG})
else()
  set(TK47_CHANGELOG ${TK47_DEBIAN_CHANGELOG})
endif()
foreach(component cli console)
  if(component STREQUAL "cli")
    set(doc ${CMAKE_INSTALL_DATADIR}/doc/tk47m)
  else()
    set(doc ${CMAKE_INSTALL_DATADIR}/doc/tk47m-console)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${TK47_CHANGELOG} DESTINATION ${doc} COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.${component}.md DESTINATION ${doc}
    RENAME README.md COMPONENT ${component})
endforeach()
# The pictures the console's README shows, at the paths its links use.
install(FILES ${PROJECT_SOURCE_DIR}/docs/main-window.png ${PROJECT_SOURCE_DIR}/docs/advanced-view.png
  ${PROJECT_SOURCE_DIR}/docs/main-window-en.png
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
tk47_debian_field(TK47_DEBIAN_SECTION "" Section)
tk47_debian_field(TK47_DEBIAN_PRIORITY "" Priority)
set(CPACK_DEBIAN_PACKAGE_SECTION ${TK47_DEBIAN_SECTION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY ${TK47_DEBIAN_PRIORITY})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TK47_WEB_ADDRESS}")
# Depends comes from the shared libraries each package's programs link
# (dpkg-shlibdeps), so it follows the build rather than a list kept by hand,
# as ${shlibs:Depends} does in debian/control.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Each component's package as debian/control describes it.
foreach(component cli console)
  string(TOUPPER ${component} upper)
  if(component STREQUAL "cli")
    set(package tk47m)
  else()
    set(package tk47m-console)
  endif()
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${TK47_DEBIAN_SECTION})
  tk47_debian_field(CPACK_COMPONENT_${upper}_DESCRIPTION ${package} Description)
  foreach(relation Recommends Suggests)
    string(TOUPPER ${relation} field)
    tk47_debian_field(CPACK_DEBIAN_${upper}_PACKAGE_${field} ${package} ${relation} OPTIONAL)
  endforeach()
  # Depends beyond the shared libraries' (the substitution variables), such
  # as the console's Qt catalogues, which no program links.
  tk47_debian_field(depends ${package} Depends OPTIONAL)
  string(REGEX REPLACE "\\$\\{[^}]*\\}(, *)?" "" depends "${depends}")
  string(REGEX REPLACE "^[, ]+|[, ]+$" "" depends "${depends}")
  if(NOT depends STREQUAL "")
    set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}")
  endif()
endforeach()
# The service's example configuration is a conffile; the postinst makes the
# service's own user (the systemd unit is installed, neither enabled nor
# started).
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(NOT TK47_SOURCE_DATE_EPOCH STREQUAL "")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
  file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT
    "# Written by cmake/Packaging.cmake: the packages' time stamps.\nif(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} @TK47_SOURCE_DATE_EPOCH@)\nendif()\n"
    @ONLY)
endif()
include(CPack)
