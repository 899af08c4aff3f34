#!/bin/sh
# Exporting QGL fonts as TypeFoundry .OTL files against t1asm, one process
# per font.
#
# Every Latin Modern font (Debian's lmodern) is first converted to QGL with
# `kernola convert -t type1` and disassembled with t1disasm (not timed).
# Then, in turns for ROUNDS rounds (default 3), best round of each:
#   ours: `kernola convert -t qgl-to-otl` on each QGL file;
#   peer: `t1asm` assembling each original font from its t1disasm text.
# Target: ours takes no more time than the peer.
set -eu
. "$(dirname "$0")/../lib.sh"
BUILD=${1:-build}
ROUNDS=${ROUNDS:-3}
KERNOLA=$(cd "$BUILD/bin" && pwd)/kernola
T1=${LM_TYPE1:-/usr/share/texmf/fonts/type1/public/lm}
AFM=${LM_AFM:-/usr/share/texmf/fonts/afm/public/lm}
[ -x "$KERNOLA" ] || { echo "no kernola in $BUILD/bin" >&2; exit 2; }
command -v t1asm >/dev/null || { echo "t1asm (t1utils) is needed" >&2; exit 2; }

# A name that fits 8.3: a longer one is seen through a generated alias,
# whose number moves while other programs make and remove folders in /tmp.
WORK=$(mktemp -d /tmp/kbXXXXXX)
trap 'rm -rf "$WORK"' EXIT
bench_lm_sources "$KERNOLA" "$WORK" "$T1" "$AFM"
NQGL=$(ls "$WORK/qgl" | grep -ci '\.qgl$' || true)
NTXT=$(ls "$WORK/txt" | wc -l)

# Several QGL names cut to the same 7 letters: each export gets a directory
# of its own, so no export is asked to overwrite another. The directories
# are made before the clock starts, as the peer's output directory is.
fresh() {
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  for q in "$WORK/qgl"/*; do mkdir "$WORK/out/${q##*/}"; done
  rm -rf "$WORK/asm" && mkdir -p "$WORK/asm"
}
export_each() {
  for q in "$WORK/qgl"/*; do
    "$KERNOLA" --root "$WORK/root" -q convert -t qgl-to-otl -o "$WORK/out/${q##*/}" "$q" >/dev/null 2>&1 || true
  done
}
assemble_each() { bench_t1asm_each "$WORK"; }

bench_in_turns fresh export_each assemble_each
O=$ours
P=$peer
NOTL=$(find "$WORK/out" -iname '*.otl' | wc -l)
echo "fonts: $NQGL QGL files exported ($NOTL .OTL written), $NTXT fonts assembled"
echo "kernola qgl-to-otl: ${O}s"
echo "t1asm:              ${P}s"
echo "ratio: $(echo "scale=2; $O / $P" | bc) (target at most 1)"

# Wall time on a shared machine moves with its load; the work itself is
# steadier: instructions of one export of lmr10 against t1asm assembling it.
if command -v valgrind >/dev/null; then
  q=$(ls "$WORK/qgl"/LMR10.QGL 2>/dev/null || true)
  if [ -n "$q" ]; then
    mkdir -p "$WORK/cg"
    ins() { valgrind --tool=callgrind --callgrind-out-file="$WORK/cg/out" "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'; }
    IO=$(ins "$KERNOLA" --root "$WORK/root" -q convert -t qgl-to-otl --yes -o "$WORK/cg" "$q")
    IP=$(ins t1asm -b "$WORK/txt/lmr10.txt" "$WORK/cg/lmr10.pfb")
    echo "instructions, lmr10: kernola qgl-to-otl $IO, t1asm $IP"
  fi
fi
