#!/bin/sh
# Exporting QGL fonts as Type 1 against t1asm, one process per font.
#
# Every Latin Modern font (Debian's lmodern) is first converted to QGL with
# `kernola convert -t type1` (not timed). Then, in turns for ROUNDS rounds
# (default 3), best round of each:
#   ours: `kernola convert -t qgl-to-type1` on each QGL file (PFB, AFM, PFM);
#   peer: `t1asm` assembling each original font from its t1disasm text.
# Target: ours takes at most half the peer's time.
set -eu
. "$(dirname "$0")/../lib.sh"
BUILD=${1:-build}
ROUNDS=${ROUNDS:-3}
KERNOLA=$(cd "$BUILD/bin" && pwd)/kernola
T1=${LM_TYPE1:-/usr/share/texmf/fonts/type1/public/lm}
AFM=${LM_AFM:-/usr/share/texmf/fonts/afm/public/lm}
[ -x "$KERNOLA" ] || { echo "no kernola in $BUILD/bin" >&2; exit 2; }
command -v t1asm >/dev/null || { echo "t1asm (t1utils) is needed" >&2; exit 2; }

# A name that fits 8.3, as for the TypeFoundry export: a longer one is seen
# through a generated alias, whose number moves while other programs make
# and remove folders in /tmp (and every path through it lists /tmp again).
WORK=$(mktemp -d /tmp/kbXXXXXX)
trap 'rm -rf "$WORK"' EXIT
bench_lm_sources "$KERNOLA" "$WORK" "$T1" "$AFM"
NQGL=$(ls "$WORK/qgl" | grep -ci '\.qgl$' || true)
NTXT=$(ls "$WORK/txt" | wc -l)

ours() {
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  t0=$(bench_now)
  for q in "$WORK/qgl"/*; do
    "$KERNOLA" --root "$WORK/root" -q convert -t qgl-to-type1 -o "$WORK/out" "$q" >/dev/null 2>&1 || true
  done
  bench_elapsed "$t0" "$(bench_now)"
}
peer() {
  rm -rf "$WORK/asm" && mkdir -p "$WORK/asm"
  t0=$(bench_now)
  bench_t1asm_each "$WORK"
  bench_elapsed "$t0" "$(bench_now)"
}

# The two take turns, so both see the same load of the shared machine.
: > "$WORK/o"
: > "$WORK/p"
i=0
while [ "$i" -lt "$ROUNDS" ]; do
  ours >> "$WORK/o"
  peer >> "$WORK/p"
  i=$((i + 1))
done
O=$(bench_least < "$WORK/o")
P=$(bench_least < "$WORK/p")
NPFB=$(ls "$WORK/out" | grep -ci '\.pfb$' || true)
echo "fonts: $NQGL QGL files exported ($NPFB .PFB written), $NTXT fonts assembled"
echo "kernola qgl-to-type1: ${O}s"
echo "t1asm:                ${P}s"
echo "ratio: $(echo "scale=2; $O / $P" | bc) (target at most 0.5)"

# Instructions of one export of lmr10 against t1asm assembling it, which the
# machine's load does not move.
if command -v valgrind >/dev/null; then
  q=$(ls "$WORK/qgl"/LMR10.QGL 2>/dev/null || true)
  if [ -n "$q" ]; then
    mkdir -p "$WORK/cg"
    ins() { valgrind --tool=callgrind --callgrind-out-file="$WORK/cg/out" "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'; }
    IO=$(ins "$KERNOLA" --root "$WORK/root" -q convert -t qgl-to-type1 -o "$WORK/cg" "$q")
    IP=$(ins t1asm -b "$WORK/txt/lmr10.txt" "$WORK/cg/lmr10.pfb")
    echo "instructions, lmr10: kernola qgl-to-type1 $IO, t1asm $IP"
  fi
fi
