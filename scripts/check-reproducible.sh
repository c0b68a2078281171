#!/usr/bin/env bash
# Checks that the packages are reproducible: packs the same sources again at
# another path, under the umask 077, and compares each package byte for byte
# with the one of the same name in DIR (build/packages by default, where
# scripts/package.sh writes them; the packages of earlier versions that it
# leaves there are not compared).
#
#   scripts/check-reproducible.sh [DIR]
#
# The sources are the files that git lists, tracked or new and not ignored,
# as they are in the work tree, so that edits not yet committed count too.
# They are copied, with their times, to build/reproducible/src/ and packed
# there by that copy's own scripts/package.sh, in its own build tree. The
# copy is kept: a later run copies the files again and compiles only what
# changed; what the copy's build printed is in build/reproducible/package.log.
# When packages differ, their members that differ are named, and the script
# ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 1 ]; then
  echo "usage: scripts/check-reproducible.sh [DIR]" >&2
  exit 2
fi
first=$(realpath -m "${1:-build/packages}")
copy=build/reproducible/src
second=build/reproducible/packages

if ! command -v git >/dev/null 2>&1; then
  echo "reproducible: git is not installed; the sources to copy are those git lists (scripts/setup.sh installs it)" >&2
  exit 1
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "reproducible: $(pwd) is no git work tree; the sources to copy are those git lists" >&2
  exit 1
fi

# The copy holds the listed files and its own build tree, nothing else: a
# file removed here is removed there too.
mkdir -p "$copy"
find "$copy" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' path; do
    if [ -e "$path" ] || [ -L "$path" ]; then printf '%s\0' "$path"; fi
  done |
  tar --null --no-recursion -T - -cf - | tar -xf - -C "$copy"

echo "reproducible: packing the sources again in $copy ..." >&2
rm -rf "$second"
log=build/reproducible/package.log
# Under another umask too, which must change nothing.
if ! (umask 077 && "$copy/scripts/package.sh" "$(realpath -m "$second")") >/dev/null 2>"$log"; then
  cat "$log" >&2
  echo "reproducible: packing the copy failed" >&2
  exit 1
fi

# Each package of the copy has its namesake in DIR, of the same bytes.
names() { find "$1" -maxdepth 1 -name '*.deb' -printf '%f\n' | sort; }
if [ -z "$(names "$second")" ]; then
  echo "reproducible: the copy packed no package" >&2
  exit 1
fi

# What differs inside a package: the ar members, the control and data
# archives' listings (modes, owners, times), and the files themselves.
explain() {
  local a=$1 b=$2 work
  work=$(mktemp -d)
  diff <(ar tv "$a") <(ar tv "$b") >&2 || true
  for tree in a b; do
    local deb=$a
    [ "$tree" = b ] && deb=$b
    mkdir -p "$work/$tree"
    dpkg-deb --raw-extract "$deb" "$work/$tree/root"
    dpkg-deb --ctrl-tarfile "$deb" | tar -tv --full-time >"$work/$tree/control.list"
    dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time >"$work/$tree/data.list"
  done
  diff "$work/a/control.list" "$work/b/control.list" >&2 || true
  diff "$work/a/data.list" "$work/b/data.list" >&2 || true
  diff -r "$work/a/root" "$work/b/root" >&2 || true
  rm -rf "$work"
}

status=0
while IFS= read -r name; do
  if [ ! -f "$first/$name" ]; then
    echo "reproducible: $name, which the copy packed, is not in $first" >&2
    status=1
  elif cmp -s "$first/$name" "$second/$name"; then
    echo "reproducible: $name is the same" >&2
  else
    echo "reproducible: $name differs from its copy packed at $copy:" >&2
    explain "$first/$name" "$second/$name"
    status=1
  fi
done < <(names "$second")
exit "$status"
