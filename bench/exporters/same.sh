#!/bin/sh
# The exports of two kernola programs compared byte for byte:
#   same.sh OLD_KERNOLA NEW_KERNOLA
# Every Latin Modern font and every Type 1 font of texlive-fonts-recommended
# (the URW fonts among them) is converted to QGL once, by NEW_KERNOLA (not
# compared here); then each program exports every QGL file, one process a
# file, to PFB+AFM+PFM and to OTL in an environment of its own, and every
# file written (and each run's messages) is compared with cmp. The creation
# date of the .PFB and the .AFM is the only part that may differ: the
# clock moves between the two runs, so that line is blanked in both first.
set -eu
OLD=$1
NEW=$2
LM=${LM_TYPE1:-/usr/share/texmf/fonts/type1/public/lm}
LMAFM=${LM_AFM:-/usr/share/texmf/fonts/afm/public/lm}
TL=${TL_TYPE1:-/usr/share/texlive/texmf-dist/fonts/type1}
TLAFM=${TL_AFM:-/usr/share/texlive/texmf-dist/fonts/afm}
WORK=$(mktemp -d /tmp/ksXXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT
mkdir -p "$WORK/qgl"

# The sources: one QGL file a font, with the metrics of its AFM where the
# package has one.
n=0
for f in "$LM"/*.pfb $(find "$TL" -name '*.pfb' 2>/dev/null | sort); do
  [ -f "$f" ] || continue
  sub=$(dirname "$f" | sed "s|^$TL/||; s|^$LM\$|lm|")
  afm="$TLAFM/$sub"
  [ "$sub" = lm ] && afm=$LMAFM
  dest="$WORK/qgl/$(echo "$sub" | tr / _)"
  mkdir -p "$dest"
  if [ -d "$afm" ]; then
    "$NEW" --root "$WORK/root" -q convert -t type1 --afm-dir "$afm" -o "$dest" "$f" >/dev/null 2>&1 || true
  else
    "$NEW" --root "$WORK/root" -q convert -t type1 -o "$dest" "$f" >/dev/null 2>&1 || true
  fi
  n=$((n + 1))
done

# Each program's exports, in an environment and output folder of its own.
export_all() {
  prog=$1
  tag=$2
  for d in "$WORK/qgl"/*; do
    for t in qgl-to-type1 qgl-to-otl; do
      out="$WORK/$tag/$(basename "$d")/$t"
      mkdir -p "$out"
      for q in "$d"/*; do
        "$prog" --root "$WORK/root-$tag" convert -t "$t" -o "$out" "$q" >>"$out/messages" 2>&1 || echo "exit $?" >>"$out/messages"
      done
    done
  done
  # The messages name the run's own folder.
  find "$WORK/$tag" -name messages -exec sed -i "s|$WORK/$tag/||g" {} +
  # The creation dates, blanked.
  find "$WORK/$tag" -type f \( -iname '*.pfb' -o -iname '*.afm' \) -exec perl -0777 -pi -e \
    's/(%CreationDate: |Comment Creation Date: )[^\r\n]*/$1 . ("x" x (length($&) - length($1)))/ge' {} +
}
export_all "$OLD" old
export_all "$NEW" new

files=0
diffs=0
for a in $(cd "$WORK/old" && find . -type f | sort); do
  files=$((files + 1))
  if ! cmp -s "$WORK/old/$a" "$WORK/new/$a"; then
    echo "differs: $a"
    diffs=$((diffs + 1))
  fi
done
for b in $(cd "$WORK/new" && find . -type f | sort); do
  [ -f "$WORK/old/$b" ] || { echo "only in the new run: $b"; diffs=$((diffs + 1)); }
done
# The environments' settings files too.
for ini in $(cd "$WORK/root-old" && find . -type f -iname '*.ini' | sort); do
  files=$((files + 1))
  cmp -s "$WORK/root-old/$ini" "$WORK/root-new/$ini" || { echo "differs: $ini"; diffs=$((diffs + 1)); }
done
echo "$n fonts, $files files compared, $diffs differ"
[ "$diffs" -eq 0 ]
