#!/usr/bin/env bash
# Configures the build tree DIR with the CMake arguments given, then
# configures it once more and fails when that second configure wrote other
# compile or link commands than the first: every later run of a script that
# configures would then rebuild the whole tree. Costs a configure (about a
# second), not a build.
#
#   scripts/configure.sh DIR [cmake argument...]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: scripts/configure.sh DIR [cmake argument...]" >&2
  exit 2
fi
dir=$1
shift

# The files of the tree that say how each target is compiled and linked.
build_rules() {
  find "$dir" \( -name flags.make -o -name link.txt -o -name build.make \) -print0 |
    sort -z | xargs -0 -r sha256sum
}

cmake -S . -B "$dir" "$@" >/dev/null
first=$(mktemp)
trap 'rm -f "$first"' EXIT
build_rules >"$first"
cmake -S . -B "$dir" "$@" >/dev/null
if ! build_rules | diff "$first" - >&2; then
  echo "configure: configuring $dir again changed the build rules above;" \
    "every later build would recompile what they name" >&2
  exit 1
fi
