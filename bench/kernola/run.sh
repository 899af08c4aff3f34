#!/bin/sh
# kernola against t1disasm (t1utils) over every Type 1 font of Debian's
# lmodern package, one process per font, in one run; then the peak memory
# of single conversions (/usr/bin/time -v).
# Usage: bench/kernola/run.sh BUILD_DIR
set -e
. "$(dirname "$0")/../lib.sh"
BUILD=${1:-build}
K="$BUILD/bin/kernola"
PFB=/usr/share/texmf/fonts/type1/public/lm
AFM=/usr/share/texmf/fonts/afm/public/lm
[ -x "$K" ] || { echo "bench: $K is not built" >&2; exit 1; }
command -v t1disasm >/dev/null || { echo "bench: t1disasm (t1utils) is missing" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time (package time) is missing" >&2; exit 1; }

TMP=$(mktemp -d "${TMPDIR:-/tmp}/kernola-bench.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM
FONTS=$(ls "$PFB"/*.pfb)
N=$(echo "$FONTS" | wc -l)

# Warm the page cache for both.
cat $FONTS "$AFM"/*.afm >/dev/null

# Best of three rounds each, the two tools taking turns, so that a load
# from elsewhere on the machine falls on both alike.
ROUNDS=${ROUNDS:-3}
fresh() { rm -rf "$TMP/root"; }
convert_each() {
  for f in $FONTS; do
    "$K" --root "$TMP/root" convert -q -t type1 --afm-dir "$AFM" "$f" >/dev/null
  done
}
disasm_each() {
  for f in $FONTS; do
    t1disasm "$f" >"$TMP/out.txt"
  done
}
bench_in_turns fresh convert_each disasm_each

echo "fonts: $N (one process per font, best of $ROUNDS rounds)"
printf "kernola convert -t type1: %.3f s (%.1f ms per font)\n" "$ours" "$(echo "$ours * 1000 / $N" | bc -l)"
printf "t1disasm:                 %.3f s (%.1f ms per font)\n" "$peer" "$(echo "$peer * 1000 / $N" | bc -l)"
printf "ratio kernola/t1disasm:   %.2f\n" "$(echo "$ours / $peer" | bc -l)"

# Peak memory: the largest of every font's conversion, into a fresh root each.
max=0
maxfont=
for f in $FONTS; do
  rm -rf "$TMP/mem"
  kb=$(bench_peak_rss "$K" --root "$TMP/mem" convert -q -t type1 --afm-dir "$AFM" "$f")
  if [ "$kb" -gt "$max" ]; then max=$kb; maxfont=$(basename "$f"); fi
done
printf "peak memory of one conversion: %d KiB (%s), limit 8192 KiB\n" "$max" "$maxfont"
[ "$max" -lt 8192 ] || { echo "bench: over the memory limit" >&2; exit 1; }
