#!/bin/sh
# The DigiFont, Bitstream, NimbusQ and substitution readers against
# t1disasm (t1utils) over every Latin Modern font of Debian's lmodern
# package, one process per font, in one run. The fonts are first written in
# each format by lmwrite (the test writers); substitution fonts take each
# font's AFM file over the outlines of Latin Modern Roman converted once.
# Usage: bench/readers/run.sh BUILD_DIR
set -e
BUILD=${1:-build}
K="$BUILD/bin/kernola"
W="$BUILD/bench/lmwrite"
PFB=/usr/share/texmf/fonts/type1/public/lm
AFM=/usr/share/texmf/fonts/afm/public/lm
[ -x "$K" ] || { echo "bench: $K is not built" >&2; exit 1; }
[ -x "$W" ] || { echo "bench: $W is not built" >&2; exit 1; }
command -v t1disasm >/dev/null || { echo "bench: t1disasm (t1utils) is missing" >&2; exit 1; }

TMP=$(mktemp -d "${TMPDIR:-/tmp}/kernola-bench.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM
FONTS=$(cd "$PFB" && ls *.pfb | sed 's/\.pfb$//' | while read -r f; do [ -f "$AFM/$f.afm" ] && echo "$f"; done)
N=$(echo "$FONTS" | wc -l)
PFBS=$(for f in $FONTS; do echo "$PFB/$f.pfb"; done)

for fmt in digifont bitstream nimbusq; do
  # shellcheck disable=SC2086
  "$W" "$fmt" "$TMP/$fmt" $FONTS >"$TMP/$fmt.list"
done
"$K" --root "$TMP/vroot" convert -q -t type1 -o "$TMP" --afm-dir "$AFM" "$PFB/lmr10.pfb"
VISUAL=$(ls "$TMP"/*.QGL | head -1)
# Each AFM file in a directory of its own, as lmwrite puts the other
# formats' files; the same AFM files in their one shared directory are timed
# as well (the program then lists the directory's fonts to find each one).
: >"$TMP/substitution.list"
for f in $FONTS; do
  mkdir -p "$TMP/substitution/$f"
  cp "$AFM/$f.afm" "$TMP/substitution/$f/"
  echo "$TMP/substitution/$f/$f.afm" >>"$TMP/substitution.list"
done

now() { date +%s.%N; }
cat $PFBS "$AFM"/*.afm >/dev/null
for fmt in digifont bitstream nimbusq substitution; do cat $(cat "$TMP/$fmt.list") >/dev/null; done

# One timing: the commands of a file, one line each, run in turn.
timed() {
  t0=$(now)
  while read -r line; do eval "$line" >/dev/null 2>&1 || true; done <"$1"
  t1=$(now)
  echo "$t1 - $t0" | bc
}

: >"$TMP/peer.cmds"
for f in $PFBS; do echo "t1disasm '$f' '$TMP/out.txt'" >>"$TMP/peer.cmds"; done
for fmt in digifont bitstream nimbusq; do
  : >"$TMP/$fmt.cmds"
  while read -r src; do
    echo "'$K' --root '$TMP/root' convert -q -t $fmt -o '$TMP/out' '$src'" >>"$TMP/$fmt.cmds"
  done <"$TMP/$fmt.list"
done
: >"$TMP/substitution.cmds"
while read -r src; do
  echo "'$K' --root '$TMP/root' convert -q -t substitution -o '$TMP/out' --visual '$VISUAL' '$src'" \
    >>"$TMP/substitution.cmds"
done <"$TMP/substitution.list"
: >"$TMP/shared.cmds"
for f in $FONTS; do
  echo "'$K' --root '$TMP/root' convert -q -t substitution -o '$TMP/out' --visual '$VISUAL' '$AFM/$f.afm'" \
    >>"$TMP/shared.cmds"
done

# Best of three rounds each, the tools taking turns, so that a load from
# elsewhere on the machine falls on all alike.
ROUNDS=${ROUNDS:-3}
r=0
while [ "$r" -lt "$ROUNDS" ]; do
  for job in peer digifont bitstream nimbusq substitution shared; do
    rm -rf "$TMP/root" "$TMP/out"
    mkdir -p "$TMP/out"
    t=$(timed "$TMP/$job.cmds")
    eval "best=\${best_$job:-}"
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" -eq 1 ]; then eval "best_$job=$t"; fi
  done
  r=$((r + 1))
done

echo "fonts: $N (one process per font, best of $ROUNDS rounds)"
printf "t1disasm:                         %.3f s (%.1f ms per font)\n" "$best_peer" "$(echo "$best_peer * 1000 / $N" | bc -l)"
fail=0
for job in digifont bitstream nimbusq substitution; do
  eval "t=\$best_$job"
  printf "kernola convert -t %-13s %.3f s (%.1f ms per font), ratio %.2f\n" "$job:" "$t" \
    "$(echo "$t * 1000 / $N" | bc -l)" "$(echo "$t / $best_peer" | bc -l)"
  [ "$(echo "$t <= $best_peer" | bc)" -eq 1 ] || fail=1
done
printf "  (substitution, the AFM files in their one directory: %.3f s, ratio %.2f)\n" "$best_shared" \
  "$(echo "$best_shared / $best_peer" | bc -l)"
[ "$fail" -eq 0 ] || { echo "bench: a reader took longer than t1disasm" >&2; exit 1; }
