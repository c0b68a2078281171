#!/bin/sh
# Renders the file of one program from a template that serves both:
#
#   doc/render.sh TEMPLATE OUTPUT GENERATION [NAME=VALUE ...]
#
# GENERATION is "current" or "gen1". A marker line, a comment that holds
# nothing but "@current", "@gen1" or "@both" (".\" @gen1" in roff, "# @gen1"
# in a shell script), starts a block of lines kept only for that generation,
# or for both; lines before the first marker are the template's own notes
# and are dropped. Every @NAME@ is replaced by the VALUE given for NAME; a
# line that is "@NAME@" alone, where NAME names a licence file through
# NAME=@FILE, is replaced by the licence's text after its copyright notice,
# in the form of a Debian copyright file (each line indented by one blank,
# an empty line as " ."). Fails, writing nothing, on an unknown marker or
# @NAME@.
# OUTPUT is written whole or not at all.
set -eu

if [ $# -lt 3 ]; then
  echo "usage: doc/render.sh TEMPLATE OUTPUT GENERATION [NAME=VALUE ...]" >&2
  exit 2
fi
template=$1
output=$2
generation=$3
shift 3

mkdir -p "$(dirname "$output")"
tmp="$output.tmp.$$"
trap 'rm -f "$tmp"' EXIT

# The names and values travel to awk as one text: NAME=VALUE lines.
values=$(printf '%s\n' "$@")

LC_ALL=C awk -v generation="$generation" -v values="$values" -v template="$template" '
BEGIN {
  if (generation != "current" && generation != "gen1") {
    print template ": unknown generation \"" generation "\"" > "/dev/stderr"
    failed = 1
    exit 1
  }
  count = split(values, pairs, "\n")
  for (i = 1; i <= count; i++) {
    if (pairs[i] == "") continue
    eq = index(pairs[i], "=")
    name = substr(pairs[i], 1, eq - 1)
    value[name] = substr(pairs[i], eq + 1)
  }
}
/^(\.\\"|#) @[A-Za-z0-9]+$/ {
  marker = substr($2, 2)
  if (marker != "current" && marker != "gen1" && marker != "both") {
    print template ":" NR ": unknown marker " $2 > "/dev/stderr"
    failed = 1
    exit 1
  }
  keep = marker == "both" || marker == generation
  next
}
!keep { next }
/^@[A-Z_]+@$/ {
  name = substr($0, 2, length($0) - 2)
  if ((name in value) && substr(value[name], 1, 1) == "@") {
    file = substr(value[name], 2)
    # The licence itself: what follows its copyright notice.
    state = 0
    while ((getline line < file) > 0) {
      if (state == 0 && line ~ /^Copyright/) state = 1
      else if (state == 1 && line != "") state = 2
      if (state == 2) print (line == "" ? " ." : " " line)
    }
    close(file)
    next
  }
}
{
  line = $0
  out = ""
  while (match(line, /@[A-Z_]+@/)) {
    name = substr(line, RSTART + 1, RLENGTH - 2)
    if (!(name in value)) {
      print template ":" NR ": nothing given for @" name "@" > "/dev/stderr"
      failed = 1
      exit 1
    }
    out = out substr(line, 1, RSTART - 1) value[name]
    line = substr(line, RSTART + RLENGTH)
  }
  print out line
}
END { exit failed }
' "$template" >"$tmp"
mv "$tmp" "$output"
