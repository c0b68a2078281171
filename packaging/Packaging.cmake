# The Debian packages: one a program, each holding the install component of
# the same name (the program, its manual page, its bash completion, its
# copyright file and changelog), built by CPack's DEB generator. cpack packs
# one of them a run (project-config.cmake.in); scripts/package.sh packs both.
# They have no maintainer script: dpkg's own rules decide what an install
# may replace.

# Installing builds nothing: cpack installs what scripts/package.sh has
# built (the programs and their documents), not every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk-tool)
set(CPACK_PACKAGE_VENDOR "The vesk-tool authors")
set(CPACK_PACKAGE_CONTACT "${VESK_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${VESK_PROGRAMS})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_COMPONENT_VESK-TOOL_DESCRIPTION
"administration tool of the endpoint anti-malware agent
vesk-tool is the command-line administration and diagnostic tool of the
endpoint anti-malware agent for Linux. It reads and sets the agent's
options, shows product information and the health of the installation,
reads and sets log levels, starts and follows on-demand scans, tests the
URL protection, shows reports and the quarantine, starts signature updates
and switches protections on and off.
.
It talks to the agent's local service over ZeroMQ and protects nothing
itself.")
set(CPACK_COMPONENT_VESK-TOOL-GEN1_DESCRIPTION
"first-generation administration tool of the endpoint anti-malware agent
vesk-tool-gen1 is the first-generation build of vesk-tool, the command-line
administration and diagnostic tool of the endpoint anti-malware agent for
Linux. It speaks the older revision of the agent's service protocol and
offers the older option set: quarantined files are restored and deleted
by the path they had, and records print as key and value lines.
.
It talks to the agent's local service over ZeroMQ and protects nothing
itself.")

# vesk-tool loads libcurl when a URL test starts, which dpkg-shlibdeps
# cannot see (vesk-tool-gen1 links it, so its dependency comes by itself).
set(CPACK_DEBIAN_VESK-TOOL_PACKAGE_DEPENDS libcurl4)

# What one package's cpack run needs to know of its program: its version
# (upstream part and Debian revision) and the time of its files, from the
# top entry of its changelog; and the upstream part that the program's
# version text makes, which that entry must have.
set(VESK_DEB_PROGRAMS "")
foreach(program IN LISTS VESK_PROGRAMS)
  string(TOUPPER ${program} component)
  set(CPACK_DEBIAN_${component}_PACKAGE_NAME ${program})
  # --status and --url-filtering run lsmod, iptables and ps.
  set(CPACK_DEBIAN_${component}_PACKAGE_RECOMMENDS "kmod, iptables, procps")
  # The manual page makes the client's CURVE key pair with python3-zmq.
  set(CPACK_DEBIAN_${component}_PACKAGE_SUGGESTS "python3-zmq")
  foreach(name IN ITEMS DEB_UPSTREAM DEB_REVISION DEB_TIMESTAMP UPSTREAM CHANGELOG)
    string(APPEND VESK_DEB_PROGRAMS "set(_${name}_${program} \"${VESK_${name}_${program}}\")\n")
  endforeach()
endforeach()

# What scripts/pack.sh packs, one program a line, and the target that
# builds everything the packages hold.
list(JOIN VESK_PROGRAMS "\n" programs)
file(WRITE "${CMAKE_BINARY_DIR}/packaging/programs" "${programs}\n")
add_custom_target(package-contents)
foreach(program IN LISTS VESK_PROGRAMS)
  add_dependencies(package-contents ${program} ${program}-doc)
endforeach()

list(JOIN VESK_PROGRAMS ", " VESK_PROGRAM_NAMES)
configure_file("${CMAKE_CURRENT_LIST_DIR}/project-config.cmake.in" "${CMAKE_BINARY_DIR}/packaging/project-config.cmake"
               @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/packaging/project-config.cmake")

include(CPack)
