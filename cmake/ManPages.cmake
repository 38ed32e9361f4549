# Manual pages for the installed programs, made at build time by help2man
# from their own --help and --version, so that a page never says other than
# the program; gzip -9n as Debian installs them (no name or time stamp
# inside). packaging/PROGRAM.h2m adds the sections --help does not hold.
#
#   tk47_man_page(TARGET SUMMARY): builds man/TARGET.1.gz with the default
#   target and sets TK47_MAN_PAGE_TARGET to its path.
find_program(TK47_HELP2MAN help2man)
find_program(TK47_GZIP gzip)
if(UNIX AND NOT APPLE AND TK47_SANITIZE STREQUAL "" AND NOT TK47_BUILD_FUZZ)
  set(TK47_MAN_PAGES_DEFAULT ON)
else()
  set(TK47_MAN_PAGES_DEFAULT OFF)
endif()
option(TK47_MAN_PAGES "Make and install manual pages (help2man)" ${TK47_MAN_PAGES_DEFAULT})
if(TK47_MAN_PAGES AND (NOT TK47_HELP2MAN OR NOT TK47_GZIP))
  message(WARNING "help2man or gzip not found (bash scripts/install-deps.sh installs help2man): no manual pages")
  set(TK47_MAN_PAGES OFF)
endif()

if(NOT TK47_SOURCE_DATE_EPOCH STREQUAL "")
  set(TK47_MAN_PAGE_DATE SOURCE_DATE_EPOCH=${TK47_SOURCE_DATE_EPOCH})
endif()

function(tk47_man_page target summary)
  if(NOT TK47_MAN_PAGES)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/man)
  set(page ${dir}/${target}.1)
  set(include ${PROJECT_SOURCE_DIR}/packaging/${target}.h2m)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    # Without a display the console answers --help and --version all the same.
    # help2man dates the page from SOURCE_DATE_EPOCH (cmake/Packaging.cmake).
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${TK47_MAN_PAGE_DATE}
      ${TK47_HELP2MAN} --no-info --section=1 --name=${summary} --include=${include}
        --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${TK47_GZIP} -9nf ${page}
    DEPENDS ${target} ${include}
    COMMENT "Manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS ${page}.gz)
  set(TK47_MAN_PAGE_${target} ${page}.gz PARENT_SCOPE)
endfunction()
