#!/usr/bin/env bash
# Builds the Debian packages of vesk-tool and vesk-tool-gen1, one a program,
# from the build/ tree that scripts/test.sh uses: configured the same way, so
# that only what that tree lacks is compiled (the programs and their
# documents; nothing of the tests). Installs what is missing first
# (scripts/setup.sh), or, when not run as root, says what to install.
#
#   scripts/package.sh [DIR]
#
# The packages go into DIR (build/packages by default). Standard output
# holds only their paths, one a line, so that, in bash,
#   out=$(scripts/package.sh) && mapfile -t debs <<<"$out" && apt-get install "${debs[@]}"
# installs both, also when DIR's path has a blank, and nothing when packing
# fails; what the build and cpack print goes to standard error. A
# step that fails ends the script with its message and a status other than
# 0, and DIR keeps what it held: no package is written there half
# (scripts/pack.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 1 ]; then
  echo "usage: scripts/package.sh [DIR]" >&2
  exit 2
fi
out=$(realpath -m "${1:-build/packages}")

scripts/setup.sh >&2

echo "package: building the programs and their documents in build/ ..." >&2
jobs=$(nproc 2>/dev/null || echo 2)
scripts/configure-build.sh >&2
cmake --build build -j"$jobs" --target package-contents >&2

scripts/pack.sh build "$out"
