#!/bin/sh
# kernola converting the readable PostScript forms (all four flavours) of
# every Latin Modern font against t1disasm over the same fonts' .PFB files,
# one process per font, in one run; then CompressPents over all their
# glyphs.
# Usage: bench/readable/run.sh BUILD_DIR
set -e
. "$(dirname "$0")/../lib.sh"
BUILD=${1:-build}
K="$BUILD/bin/kernola"
W="$BUILD/bin/make_readable"
PFB=/usr/share/texmf/fonts/type1/public/lm
AFM=/usr/share/texmf/fonts/afm/public/lm
for p in "$K" "$W" "$BUILD/bin/compress_bench"; do
  [ -x "$p" ] || { echo "bench: $p is not built" >&2; exit 1; }
done
command -v t1disasm >/dev/null || { echo "bench: t1disasm (t1utils) is missing" >&2; exit 1; }

TMP=$(mktemp -d "${TMPDIR:-/tmp}/readable-bench.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM
FONTS=$(ls "$PFB"/*.pfb)
N=$(echo "$FONTS" | wc -l)
FLAVOURS=${FLAVOURS:-"0 1 2 3"}

# The readable forms, each beside its AFM file (not timed).
for v in $FLAVOURS; do
  mkdir -p "$TMP/f$v"
  for f in $FONTS; do
    b=$(basename "$f" .pfb)
    [ -f "$AFM/$b.afm" ] || continue
    cp "$AFM/$b.afm" "$TMP/f$v/$b.afm"
    "$W" "$v" "$f" "$AFM/$b.afm" "$TMP/f$v/$b.pfa"
  done
done
cat $FONTS "$TMP"/f*/* >/dev/null

ROUNDS=${ROUNDS:-3}
fresh() {
  rm -rf "$TMP/root" "$TMP/out"
  mkdir -p "$TMP/out"
}
convert_each() {
  for a in "$TMP/f$v"/*.afm; do
    "$K" --root "$TMP/root" convert -q -t readable-ps -o "$TMP/out" --file "$(basename "$a" .afm).qgl" "$a" >/dev/null 2>&1
  done
}
disasm_each() {
  for f in $FONTS; do
    t1disasm "$f" >"$TMP/out.txt"
  done
}
for v in $FLAVOURS; do
  bench_in_turns fresh convert_each disasm_each
  echo "flavour $v: fonts: $N (one process per font, best of $ROUNDS rounds)"
  printf "  kernola convert -t readable-ps: %.3f s (%.1f ms per font)\n" "$ours" "$(echo "$ours * 1000 / $N" | bc -l)"
  printf "  t1disasm:                       %.3f s (%.1f ms per font)\n" "$peer" "$(echo "$peer * 1000 / $N" | bc -l)"
  printf "  ratio kernola/t1disasm:         %.2f\n" "$(echo "$ours / $peer" | bc -l)"
done

"$BUILD/bin/compress_bench" "$PFB" 5
