#!/usr/bin/env bash
# Packs the Debian packages of vesk-tool and vesk-tool-gen1 from a build tree
# in which the programs and their documents are built already (use
# scripts/package.sh, which builds them first). Standard output holds only
# the packages' paths, one a line; what cpack prints goes to standard error.
#
#   scripts/pack.sh BUILD_DIR OUT_DIR
#
# Each package is packed and checked in a scratch folder beside OUT_DIR and
# moved into OUT_DIR only once every package is whole: a step that fails
# ends the script with its message and a status other than 0, and OUT_DIR
# keeps what it held.
set -euo pipefail
# The folders, files and archive members of the packages get the modes of
# Debian's own, whatever the caller's umask.
umask 022

if [ $# -ne 2 ]; then
  echo "usage: scripts/pack.sh BUILD_DIR OUT_DIR" >&2
  exit 2
fi
build=$(realpath "$1")
out=$(realpath -m "$2")
# The programs, as the build tree's configuration names them.
if ! mapfile -t programs <"$build/packaging/programs" || [ ${#programs[@]} -eq 0 ]; then
  echo "pack: $build is no configured build tree of vesk-tool" >&2
  exit 1
fi

for tool in cpack dpkg-shlibdeps dpkg-deb file strip objcopy; do
  if ! command -v "$tool" >/dev/null; then
    echo "pack: $tool is missing; scripts/setup.sh installs it, as root" >&2
    exit 1
  fi
done

mkdir -p "$(dirname "$out")"
scratch=$(mktemp -d "$out.tmp.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

debs=()
for program in "${programs[@]}"; do
  echo "pack: packing $program ..." >&2
  if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch/$program" -D CPACK_COMPONENTS_ALL="$program" >&2; then
    echo "pack: cpack failed to pack $program" >&2
    exit 1
  fi
  found=("$scratch/$program/${program}"_*.deb)
  if [ ${#found[@]} -ne 1 ] || [ ! -f "${found[0]}" ]; then
    echo "pack: cpack wrote no package of $program" >&2
    exit 1
  fi
  deb=${found[0]}
  # A whole package: both archives read to their end, and it is the
  # package it should be.
  if ! dpkg-deb --contents "$deb" >/dev/null || ! name=$(dpkg-deb --field "$deb" Package) ||
    [ "$name" != "$program" ]; then
    echo "pack: $(basename "$deb") is no whole package of $program" >&2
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
