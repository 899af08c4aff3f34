#!/bin/sh
# Seeds for the fuzz targets from real files: the Debian packages the tests
# use, and files our own programs make from them (QGL fonts, SCODL drawings,
# the settings files of an environment root).
#   fuzz/seeds.sh BIN_DIR OUT_DIR [EVERY]
# BIN_DIR holds kernola and svg2scodl; OUT_DIR gets one folder per target.
# With EVERY > 1 only every EVERY-th real file is taken (sanitizer builds).
set -eu
bin=$1
out=$2
every=${3:-1}
lm_t1=/usr/share/texmf/fonts/type1/public/lm
lm_afm=/usr/share/texmf/fonts/afm/public/lm
rsvg=/usr/libexec/installed-tests/RSVG/fixtures

rm -rf "$out"
mkdir -p "$out/type1" "$out/afm" "$out/qgl" "$out/svg" "$out/scodl" "$out/profile" "$out/otl" "$out/ff" "$out/readable" "$out/foreign"

# Every EVERY-th line of standard input.
sample() { awk -v n="$every" 'NR % n == 1 || n == 1'; }

find "$lm_t1" -name '*.pfb' | sort | sample | while read -r f; do ln -s "$f" "$out/type1/"; done
find "$lm_afm" -name '*.afm' | sort | sample | while read -r f; do ln -s "$f" "$out/afm/"; done
find "$rsvg/reftests/svg1.1" "$rsvg/crash" "$rsvg/render-crash" -name '*.svg' | sort | sample |
  while read -r f; do ln -s "$f" "$out/svg/$(echo "$f" | tr / _)"; done

# Readable PostScript forms of the Latin Modern fonts in the four flavours,
# written by the tests' writer (make_readable, built with FreeType).
if [ -x "$bin/make_readable" ]; then
  find "$lm_t1" -name 'lm*10.pfb' | sort | sample | while read -r f; do
    b=$(basename "$f" .pfb)
    [ -f "$lm_afm/$b.afm" ] || continue
    for v in 0 1 2 3; do "$bin/make_readable" "$v" "$f" "$lm_afm/$b.afm" "$out/readable/$b-$v.pfa" || true; done
  done
fi

# A few fonts converted, four styles in one file and one on its own, give
# the QGL seeds and the settings files of their root.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
convert() {
  "$bin/kernola" convert -t type1 --root "$root" -q --afm-dir "$lm_afm" --yes "$@" >/dev/null 2>&1 || true
}
convert "$lm_t1/lmr10.pfb"
convert --file LMR10.QGL --style bold "$lm_t1/lmbx10.pfb"
convert --file LMR10.QGL --style italic "$lm_t1/lmri10.pfb"
convert --file LMR10.QGL --style bolditalic "$lm_t1/lmbxi10.pfb"
convert "$lm_t1/lmtt10.pfb"
find "$root" -iname '*.qgl' -exec cp {} "$out/qgl/" \;
find "$root" -iname '*.ini' | while read -r f; do cp "$f" "$out/profile/$(basename "$f")"; done
# Each QGL seed exported as TypeFoundry gives the OTL seeds (every block of
# the four-style file).
"$bin/kernola" convert -t qgl-to-otl --root "$root" -q --yes --all "$out/qgl" -o "$out/otl" >/dev/null 2>&1 || true

# Drawings exported by the filter give the SCODL seeds.
for f in "$rsvg/reftests/svg1.1/shapes-rect-01-t.svg" "$rsvg/reftests/svg1.1/paths-data-01-t.svg" \
         "$rsvg/reftests/svg1.1/painting-stroke-01-t.svg"; do
  [ -f "$f" ] || continue
  "$bin/svg2scodl" --root "$root" -q "$f" -o "$out/scodl/$(basename "$f" .svg).scd" >/dev/null 2>&1 || true
done

# The foreign readers (target foreign): Latin Modern fonts written as
# DigiFont, NimbusQ and Bitstream files by the test writers (lmwrite, built
# beside the programs), every AFM file as a substitution font, and the QGL
# seeds as visual fonts; the first byte picks the reader.
lmwrite="$bin/../bench/lmwrite"
if [ -x "$lmwrite" ]; then
  fonts=$(find "$lm_t1" -name '*.pfb' | sort | sample | head -12 | sed 's|.*/||; s|\.pfb$||')
  for sel in 0 1 2; do
    fmt=$(echo "digifont nimbusq bitstream" | cut -d' ' -f$((sel + 1)))
    # shellcheck disable=SC2086
    "$lmwrite" "$fmt" "$root/$fmt" $fonts | while read -r src; do
      case $fmt in bitstream) src="${src%.TDF}.BEZ" ;; esac
      { printf "\\00$sel"; cat "$src"; } >"$out/foreign/$fmt-$(basename "$(dirname "$src")")"
    done
  done
fi
find "$lm_afm" -name '*.afm' | sort | sample | while read -r f; do
  { printf '\003'; cat "$f"; } >"$out/foreign/afm-$(basename "$f")"
done
for f in "$out"/qgl/*; do
  [ -f "$f" ] && { printf '\004'; cat "$f"; } >"$out/foreign/qgl-$(basename "$f")"
done
