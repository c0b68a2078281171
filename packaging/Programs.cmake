# The two programs. Each is an install component of its own, and a Debian
# package of the same name (packaging/Packaging.cmake). For each program P
# of VESK_PROGRAMS:
#   VESK_GENERATION_<P>    "current" or "gen1"
#   VESK_VERSION_<P>       its version text, as "--version" shows it, read from
#                          cpp/VersionText.h, where the program takes it from
#   VESK_UPSTREAM_<P>      the upstream part of a Debian version made from
#                          that text
#   VESK_CHANGELOG_<P>     packaging/<P>.changelog, the package's Debian
#                          changelog, kept by hand
#   VESK_DEB_VERSION_<P>   the version of its top entry: the package's version
#   VESK_DEB_UPSTREAM_<P>  that version's upstream part, and
#   VESK_DEB_REVISION_<P>  its Debian revision
#   VESK_DEB_TIMESTAMP_<P> the time of its top entry, in seconds since 1970:
#                          the time of every file in the package
#   VESK_DEB_DATE_<P>      the day of its top entry, YYYY-MM-DD (UTC)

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
  set(VESK_UPSTREAM_${program} "${deb}")
endforeach()

# The top entry of each package's changelog, as dpkg-parsechangelog reads it.
find_program(VESK_DPKG_PARSECHANGELOG dpkg-parsechangelog)
if(NOT VESK_DPKG_PARSECHANGELOG)
  message(FATAL_ERROR "dpkg-parsechangelog is missing (Debian package dpkg-dev; scripts/setup.sh installs it)")
endif()
foreach(program IN LISTS VESK_PROGRAMS)
  set(changelog "${PROJECT_SOURCE_DIR}/packaging/${program}.changelog")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
  foreach(field IN ITEMS Source Version Timestamp)
    execute_process(COMMAND "${VESK_DPKG_PARSECHANGELOG}" -l "${changelog}" -S ${field}
                    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR value STREQUAL "")
      message(FATAL_ERROR "${changelog}: dpkg-parsechangelog reads no ${field} from its top entry")
    endif()
    set(top_${field} "${value}")
  endforeach()
  if(NOT top_Source STREQUAL program)
    message(FATAL_ERROR "${changelog}: its top entry is of \"${top_Source}\", not of ${program}")
  endif()
  if(NOT top_Version MATCHES "^([^:]+)-([A-Za-z0-9.+~]+)$")
    message(FATAL_ERROR "${changelog}: the version of its top entry, ${top_Version}, has no Debian revision")
  endif()
  set(VESK_CHANGELOG_${program} "${changelog}")
  set(VESK_DEB_VERSION_${program} "${top_Version}")
  set(VESK_DEB_UPSTREAM_${program} "${CMAKE_MATCH_1}")
  set(VESK_DEB_REVISION_${program} "${CMAKE_MATCH_2}")
  set(VESK_DEB_TIMESTAMP_${program} "${top_Timestamp}")
  # string(TIMESTAMP) gives the time that SOURCE_DATE_EPOCH names, when set.
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${top_Timestamp}")
  string(TIMESTAMP VESK_DEB_DATE_${program} "%Y-%m-%d" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
endforeach()
