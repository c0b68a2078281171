#!/usr/bin/env bash
# Builds the Debian packages of vesk-tool and vesk-tool-gen1, one a program,
# from the build/ tree that scripts/test.sh uses: configured the same way, so
# that only what that tree lacks is compiled. Installs what is missing first
# (scripts/setup.sh), or says what to install.
#
#   scripts/package.sh [DIR]
#
# The packages go into DIR (build/packages by default). Standard output
# holds only their paths, one a line; what the build and cpack print goes to
# standard error. Each package is packed and checked in a scratch folder
# beside DIR and moved into DIR only once every package is whole: a step
# that fails ends the script with its message and a status other than 0,
# and DIR keeps what it held.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 1 ]; then
  echo "usage: scripts/package.sh [DIR]" >&2
  exit 2
fi
programs=(vesk-tool vesk-tool-gen1)
out=$(realpath -m "${1:-build/packages}")

scripts/setup.sh >&2
for tool in cmake cpack dpkg-shlibdeps dpkg-deb file gzip strip; do
  if ! command -v "$tool" >/dev/null; then
    echo "package: $tool is missing; scripts/setup.sh installs it, as root" >&2
    exit 1
  fi
done

echo "package: building the programs and their documents in build/ ..." >&2
jobs=$(nproc 2>/dev/null || echo 2)
scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
targets=()
for program in "${programs[@]}"; do
  targets+=("$program" "$program-doc")
done
cmake --build build -j"$jobs" --target "${targets[@]}" >&2

mkdir -p "$(dirname "$out")"
scratch=$(mktemp -d "$out.tmp.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

debs=()
for program in "${programs[@]}"; do
  echo "package: packing $program ..." >&2
  if ! cpack --config build/CPackConfig.cmake -B "$scratch/$program" -D CPACK_COMPONENTS_ALL="$program" >&2; then
    echo "package: cpack failed to pack $program" >&2
    exit 1
  fi
  found=("$scratch/$program/${program}"_*.deb)
  if [ ${#found[@]} -ne 1 ] || [ ! -f "${found[0]}" ]; then
    echo "package: cpack wrote no package of $program" >&2
    exit 1
  fi
  deb=${found[0]}
  # A whole package: both archives read to their end, and it is the
  # package it should be.
  if ! dpkg-deb --contents "$deb" >/dev/null || ! name=$(dpkg-deb --field "$deb" Package) ||
    [ "$name" != "$program" ]; then
    echo "package: $deb is no whole package of $program" >&2
    exit 1
  fi
  debs+=("$deb")
done

mkdir -p "$out"
for deb in "${debs[@]}"; do
  mv -f "$deb" "$out/"
done
for deb in "${debs[@]}"; do
  echo "$out/$(basename "$deb")"
done
