#!/bin/sh
# Exporting QGL fonts as Type 1 against t1asm, one process per font.
#
# Every Latin Modern font (Debian's lmodern) is first converted to QGL with
# `kernola convert -t type1` (not timed). Then, best of three runs each:
#   ours: `kernola convert -t qgl-to-type1` on each QGL file (PFB, AFM, PFM);
#   peer: `t1asm` assembling each original font from its t1disasm text.
# Target: ours takes no more time than the peer.
set -eu
. "$(dirname "$0")/../lib.sh"
BUILD=${1:-build}
KERNOLA=$(cd "$BUILD/bin" && pwd)/kernola
T1=${LM_TYPE1:-/usr/share/texmf/fonts/type1/public/lm}
AFM=${LM_AFM:-/usr/share/texmf/fonts/afm/public/lm}
[ -x "$KERNOLA" ] || { echo "no kernola in $BUILD/bin" >&2; exit 2; }
command -v t1asm >/dev/null || { echo "t1asm (t1utils) is needed" >&2; exit 2; }

WORK=$(mktemp -d /tmp/kernola-bench-exp-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
bench_lm_sources "$KERNOLA" "$WORK" "$T1" "$AFM"
NQGL=$(ls "$WORK/qgl" | grep -ci '\.qgl$' || true)
NTXT=$(ls "$WORK/txt" | wc -l)

ours() {
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  t0=$(bench_now)
  for q in "$WORK/qgl"/*; do
    "$KERNOLA" --root "$WORK/root" -q convert -t qgl-to-type1 -o "$WORK/out" "$q" >/dev/null 2>&1
  done
  bench_elapsed "$t0" "$(bench_now)"
}
peer() {
  rm -rf "$WORK/asm" && mkdir -p "$WORK/asm"
  t0=$(bench_now)
  bench_t1asm_each "$WORK"
  bench_elapsed "$t0" "$(bench_now)"
}

O=$( (ours; ours; ours) | bench_least)
P=$( (peer; peer; peer) | bench_least)
NPFB=$(ls "$WORK/out" | grep -ci '\.pfb$' || true)
echo "fonts: $NQGL QGL files exported ($NPFB .PFB written), $NTXT fonts assembled"
echo "kernola qgl-to-type1: ${O}s"
echo "t1asm:                ${P}s"
echo "ratio: $(echo "scale=2; $O / $P" | bc) (target at most 1)"
