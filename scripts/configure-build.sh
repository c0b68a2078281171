#!/usr/bin/env bash
# Configures build/, the tree that the test command builds and tests,
# scripts/package.sh packs and scripts/demo.sh runs: the one place that says
# how. Its programs are built as Debian builds its own, with Debian's
# default build flags and all hardening on (VESK_DEBIAN_BUILD_FLAGS in
# CMakeLists.txt). Configures twice, and fails when the second configure
# changed how anything is compiled or linked (scripts/configure.sh).
#
#   scripts/configure-build.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 0 ]; then
  echo "usage: scripts/configure-build.sh" >&2
  exit 2
fi
exec scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_DEBIAN_BUILD_FLAGS=ON
