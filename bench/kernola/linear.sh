#!/bin/sh
# Whether a conversion costs what its own work costs, whatever the folder
# holds: in one run,
#  - "Convert All!" over the 92 Latin Modern fonts in one process, against
#    the t1disasm loop over the same fonts (one process a font);
#  - converting the first and the last font of a folder of 1000 Type 1 fonts
#    (copies of lmr10 under names f000.pfb ... f999.pfb), each into the same
#    settled environment, best of ROUNDS, with the system calls of each.
#  - 1000 fonts one process a font into one environment, against 1000
#    times the cost of one conversion in an environment that does not grow.
# Usage: bench/kernola/linear.sh BUILD_DIR
set -e
. "$(dirname "$0")/../lib.sh"
BUILD=${1:-build}
K="$BUILD/bin/kernola"
PFB=/usr/share/texmf/fonts/type1/public/lm
AFM=/usr/share/texmf/fonts/afm/public/lm
[ -x "$K" ] || { echo "bench: $K is not built" >&2; exit 1; }
command -v t1disasm >/dev/null || { echo "bench: t1disasm (t1utils) is missing" >&2; exit 1; }
HAVE_STRACE=0
command -v strace >/dev/null && HAVE_STRACE=1

TMP=$(mktemp -d "${TMPDIR:-/tmp}/kernola-linear.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM
ROUNDS=${ROUNDS:-5}

# ---- "Convert All!" in one process against the t1disasm loop -------------
mkdir -p "$TMP/all"
cp "$PFB"/*.pfb "$AFM"/*.afm "$TMP/all/"
FONTS=$(ls "$PFB"/*.pfb)
N=$(echo "$FONTS" | wc -l)
cat "$TMP"/all/* >/dev/null
fresh() { rm -rf "$TMP/rootall"; }
convert_all() { "$K" --root "$TMP/rootall" convert -q -t type1 --all "$TMP/all" >/dev/null; }
disasm_each() { for f in $FONTS; do t1disasm "$f" >"$TMP/out.txt"; done; }
bench_in_turns fresh convert_all disasm_each
echo "Convert All! over $N fonts, one process (best of $ROUNDS)"
printf "  kernola convert --all:   %.3f s (%.2f ms a font)\n" "$ours" "$(echo "$ours * 1000 / $N" | bc -l)"
printf "  t1disasm, a process each: %.3f s\n" "$peer"
printf "  t1disasm loop / ours:    %.1f\n" "$(echo "$peer / $ours" | bc -l)"

# ---- first and last of a folder of 1000 ----------------------------------
mkdir -p "$TMP/f1000"
i=0
while [ "$i" -lt 1000 ]; do
  cp "$PFB/lmr10.pfb" "$TMP/f1000/$(printf 'f%03d.pfb' "$i")"
  i=$((i + 1))
done
cp "$AFM/lmr10.afm" "$TMP/f1000/f000.afm"
cp "$AFM/lmr10.afm" "$TMP/f1000/f999.afm"
# The environment as a user has it: the folder is the one the window last
# listed, and its settings are older than the run.
"$K" --root "$TMP/root" convert -q -t type1 "$TMP/f1000/f500.pfb" >/dev/null 2>&1
rm -f "$TMP"/root/C/ORNAGRAF/FONTS/*
sleep 2
first=
last=
r=0
while [ "$r" -lt "$ROUNDS" ]; do
  for which in f000 f999; do
    rm -rf "$TMP/run"
    cp -a "$TMP/root" "$TMP/run"
    t0=$(bench_now)
    "$K" --root "$TMP/run" convert -q -t type1 "$TMP/f1000/$which.pfb" >/dev/null
    t1=$(bench_now)
    if [ "$which" = f000 ]; then first=$(bench_min "$first" "$(bench_elapsed "$t0" "$t1")"); else last=$(bench_min "$last" "$(bench_elapsed "$t0" "$t1")"); fi
  done
  r=$((r + 1))
done
echo "A folder of 1000 fonts (best of $ROUNDS)"
printf "  first font: %.1f ms\n" "$(echo "$first * 1000" | bc -l)"
printf "  last font:  %.1f ms\n" "$(echo "$last * 1000" | bc -l)"
printf "  last / first: %.2f\n" "$(echo "$last / $first" | bc -l)"
if [ "$HAVE_STRACE" -eq 1 ]; then
  for which in f000 f999; do
    rm -rf "$TMP/run"
    cp -a "$TMP/root" "$TMP/run"
    strace -f -c -o "$TMP/sc.txt" "$K" --root "$TMP/run" convert -q -t type1 "$TMP/f1000/$which.pfb" >/dev/null
    printf "  system calls, %s: %s\n" "$which" "$(tail -1 "$TMP/sc.txt" | awk '{print $4}')"
  done
fi

# ---- 1000 fonts one process a font against 1000 times one ----------------
# The folder of 1000 converted into one environment, one process a font:
# the fonts directory fills with 1000 QGL files and the settings record
# every one. Against it, the cost of one conversion in an environment that
# does not grow: ONE (default 100) fonts spread over the same folder, each
# converted into a fresh copy of the settled environment, scaled to 1000.
ONE=${ONE:-100}
k=0
while [ "$k" -lt "$ONE" ]; do
  cp -a "$TMP/root" "$TMP/one$k"
  k=$((k + 1))
done
many=
single=
r=0
LROUNDS=${LROUNDS:-3}
while [ "$r" -lt "$LROUNDS" ]; do
  rm -rf "$TMP/run"
  cp -a "$TMP/root" "$TMP/run"
  t0=$(bench_now)
  for f in "$TMP"/f1000/f*.pfb; do
    "$K" --root "$TMP/run" convert -q -t type1 "$f" >/dev/null 2>&1
  done
  t1=$(bench_now)
  k=0
  while [ "$k" -lt "$ONE" ]; do
    "$K" --root "$TMP/one$k" convert -q -t type1 "$TMP/f1000/$(printf 'f%03d.pfb' $((k * 1000 / ONE)))" >/dev/null 2>&1
    k=$((k + 1))
  done
  t2=$(bench_now)
  many=$(bench_min "$many" "$(bench_elapsed "$t0" "$t1")")
  single=$(bench_min "$single" "$(echo "($t2 - $t1) * 1000 / $ONE" | bc -l)")
  # The copies are fresh again for the next round.
  k=0
  while [ "$k" -lt "$ONE" ]; do
    rm -rf "$TMP/one$k"
    cp -a "$TMP/root" "$TMP/one$k"
    k=$((k + 1))
  done
  r=$((r + 1))
done
n=$(ls "$TMP"/run/C/ORNAGRAF/FONTS | wc -l)
echo "1000 fonts one process a font, into one environment (best of $LROUNDS; $n QGL files at the end)"
printf "  1000 fonts:                 %.2f s (%.2f ms a font)\n" "$many" "$(echo "$many" | bc -l)"
printf "  1000 times one font:        %.2f s (%.2f ms a font, from %d runs)\n" "$single" "$(echo "$single" | bc -l)" "$ONE"
printf "  1000 fonts / 1000 times one: %.2f\n" "$(echo "$many / $single" | bc -l)"
