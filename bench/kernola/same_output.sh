#!/bin/sh
# Whether two builds of kernola write the same files: every Type 1 font of
# Debian's lmodern, texlive-fonts-recommended and fonts-urw-base35 packages
# (each with the AFM file of its name beside it when there is one) is
# converted by both, one process a font into one environment root per set,
# and "Convert All!" runs over each set's folder into a fresh root, with and
# without -q. Every file of the roots (QGL files, KERNOLA.INI, ORNAGRAF.INI
# and the rest) and every message on the terminal must be the same.
# Usage: bench/kernola/same_output.sh OLD_KERNOLA NEW_KERNOLA
set -e
OLD=$1
NEW=$2
[ -x "$OLD" ] && [ -x "$NEW" ] || { echo "usage: $0 OLD_KERNOLA NEW_KERNOLA" >&2; exit 2; }
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kernola-same.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM

# The sets, each in one folder: font files and their AFM files.
mkdir -p "$TMP/src/lm" "$TMP/src/texlive" "$TMP/src/urw"
cp /usr/share/texmf/fonts/type1/public/lm/*.pfb /usr/share/texmf/fonts/afm/public/lm/*.afm "$TMP/src/lm/"
for f in $(find /usr/share/texlive/texmf-dist/fonts/type1 -name '*.pfb' | sort); do
  b=$(basename "$f" .pfb)
  case "$f" in */public/lm/*) continue ;; esac
  cp "$f" "$TMP/src/texlive/"
  a=$(find /usr/share/texlive/texmf-dist/fonts/afm -name "$b.afm" | head -1)
  [ -n "$a" ] && cp "$a" "$TMP/src/texlive/"
done
cp /usr/share/fonts/type1/urw-base35/*.t1 /usr/share/fonts/type1/urw-base35/*.afm "$TMP/src/urw/"

# run WHICH KERNOLA: every conversion of the sets by one build into
# $TMP/WHICH, the terminal's messages and exit statuses into $TMP/WHICH/log.
run() {
  d="$TMP/$1"
  mkdir -p "$d"
  for set in lm texlive urw; do
    for f in "$TMP/src/$set"/*.pfb "$TMP/src/$set"/*.t1; do
      [ -e "$f" ] || continue
      echo "== $set one $(basename "$f")" >>"$d/log"
      "$2" --root "$d/one-$set" convert -t type1 "$f" >>"$d/log" 2>&1 || echo "status $?" >>"$d/log"
    done
    echo "== $set all -q" >>"$d/log"
    "$2" --root "$d/allq-$set" convert -q -t type1 --all "$TMP/src/$set" >>"$d/log" 2>&1 || echo "status $?" >>"$d/log"
    echo "== $set all" >>"$d/log"
    "$2" --root "$d/all-$set" convert -t type1 --all "$TMP/src/$set" >>"$d/log" 2>&1 || echo "status $?" >>"$d/log"
    # Again into the same root: every block replaces one.
    echo "== $set all again" >>"$d/log"
    "$2" --root "$d/all-$set" convert -q -t type1 --all "$TMP/src/$set" >>"$d/log" 2>&1 || echo "status $?" >>"$d/log"
  done
}
run old "$OLD"
run new "$NEW"
# The roots' paths are the only thing the two logs may differ in.
sed "s|$TMP/old|ROOT|g" "$TMP/old/log" >"$TMP/old.log"
sed "s|$TMP/new|ROOT|g" "$TMP/new/log" >"$TMP/new.log"
mv "$TMP/old.log" "$TMP/old/log"
mv "$TMP/new.log" "$TMP/new/log"
# The listings the runs keep for each other are a cache of the host's
# folders, not output: their bytes hold inode numbers and times.
find "$TMP/old" "$TMP/new" -name listings.cache -delete
files=$(cd "$TMP/old" && find . -type f | wc -l)
qgl=$(cd "$TMP/old" && find . -type f -iname '*.qgl' | wc -l)
if diff -r "$TMP/old" "$TMP/new" >"$TMP/diff.txt"; then
  echo "same: $files files ($qgl QGL files), messages included"
else
  head -40 "$TMP/diff.txt"
  echo "DIFFERENT (of $files files)"
  exit 1
fi
