# The hardening flags Debian builds its packages with, from dpkg-buildflags
# (all of its hardening features: fortified functions, stack protector,
# format checks, read-only relocations bound at start). Included before the
# targets, for every build that may be packaged; the build type keeps its own
# optimisation and debug flags. Off where the flags do not fit: Debug (the
# fortified functions need optimisation) and the sanitizer and fuzzer builds.
find_program(TK47_DPKG_BUILDFLAGS dpkg-buildflags)
if(TK47_DPKG_BUILDFLAGS AND TK47_SANITIZE STREQUAL "" AND NOT TK47_BUILD_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(TK47_HARDENING_DEFAULT ON)
else()
  set(TK47_HARDENING_DEFAULT OFF)
endif()
option(TK47_DEBIAN_HARDENING "Build with the hardening flags of dpkg-buildflags" ${TK47_HARDENING_DEFAULT})

# FLAGS' flags as a list, without the optimisation and debug ones.
function(tk47_dpkg_buildflags out kind)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
      ${TK47_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g|O.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

if(TK47_DEBIAN_HARDENING)
  if(NOT TK47_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "TK47_DEBIAN_HARDENING needs dpkg-buildflags (Debian package dpkg-dev)")
  endif()
  tk47_dpkg_buildflags(TK47_HARDENING_CPPFLAGS CPPFLAGS)
  tk47_dpkg_buildflags(TK47_HARDENING_CXXFLAGS CXXFLAGS)
  tk47_dpkg_buildflags(TK47_HARDENING_LDFLAGS LDFLAGS)
  add_compile_options(${TK47_HARDENING_CPPFLAGS} ${TK47_HARDENING_CXXFLAGS})
  add_link_options(${TK47_HARDENING_LDFLAGS})
  message(STATUS "Hardening flags of dpkg-buildflags: ${TK47_HARDENING_CPPFLAGS} ${TK47_HARDENING_CXXFLAGS} ${TK47_HARDENING_LDFLAGS}")
endif()

# Programs that do not depend on where they were built, for packages that
# two builds make byte for byte alike: the source and build folders are
# written as "." and "./build" into file names the programs and their debug
# information hold (the build folder's map comes last, so it wins for
# generated files inside a build folder in the tree). dpkg-buildflags' own
# map (fixfilepath, left out above) would name the folder cmake was started
# in, not the source. Off by default: a debugger then finds the sources of a
# development build by their full names.
option(TK47_REPRODUCIBLE "Map the source and build folders out of the programs (-ffile-prefix-map)" OFF)
if(TK47_REPRODUCIBLE)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=./build)
endif()
