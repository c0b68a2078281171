# The two programs. Each is an install component of its own, and a Debian
# package of the same name (packaging/Packaging.cmake). For each program P
# of VESK_PROGRAMS:
#   VESK_GENERATION_<P>   "current" or "gen1"
#   VESK_VERSION_<P>      its version text, as "--version" shows it, read from
#                         cpp/VersionText.h, where the program takes it from
#   VESK_DEB_VERSION_<P>  the Debian version made from that text
# vesk_package_file(<P> <path>) records a file that P's package installs,
# as a path under the installation prefix.

set(VESK_PROGRAMS vesk-tool vesk-tool-gen1)
set(VESK_GENERATION_vesk-tool current)
set(VESK_GENERATION_vesk-tool-gen1 gen1)
set(VESK_VERSION_MACRO_vesk-tool VESK_TOOL_VERSION_CURRENT)
set(VESK_VERSION_MACRO_vesk-tool-gen1 VESK_TOOL_VERSION_GEN1)

# Who makes the packages: their Maintainer field and changelog entries.
set(VESK_MAINTAINER "vesk-tool authors <vesk-tool@velmo.example>")

set(VESK_VERSION_HEADER "${PROJECT_SOURCE_DIR}/cpp/VersionText.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VESK_VERSION_HEADER}")
file(STRINGS "${VESK_VERSION_HEADER}" VESK_VERSION_LINES REGEX "^#define VESK_TOOL_VERSION_")

foreach(program IN LISTS VESK_PROGRAMS)
  set(macro ${VESK_VERSION_MACRO_${program}})
  set(text "")
  foreach(line IN LISTS VESK_VERSION_LINES)
    if(line MATCHES "^#define ${macro} \"([^\"]*)\"$")
      set(text "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(text STREQUAL "")
    message(FATAL_ERROR "${VESK_VERSION_HEADER} defines no version text ${macro}")
  endif()
  # A text as "git describe" writes it, "1.0.0-266-g3f3d366", becomes
  # "1.0.0+266.g3f3d366": its first "-" a "+", the others ".". A later
  # build's version then sorts after it, and so does the next release's.
  string(FIND "${text}" "-" dash)
  if(dash EQUAL -1)
    set(deb "${text}")
  else()
    string(SUBSTRING "${text}" 0 ${dash} head)
    math(EXPR rest "${dash} + 1")
    string(SUBSTRING "${text}" ${rest} -1 tail)
    string(REPLACE "-" "." tail "${tail}")
    set(deb "${head}+${tail}")
  endif()
  if(NOT deb MATCHES "^[0-9][A-Za-z0-9.+~]*$")
    message(FATAL_ERROR "The version text \"${text}\" of ${program} makes no Debian version (\"${deb}\")")
  endif()
  set(VESK_VERSION_${program} "${text}")
  set(VESK_DEB_VERSION_${program} "${deb}")
endforeach()

function(vesk_package_file program path)
  set_property(GLOBAL APPEND PROPERTY VESK_PACKAGE_FILES_${program} "${path}")
endfunction()
