#!/bin/sh
# The DigiFont, Bitstream, NimbusQ and substitution readers against
# t1disasm (t1utils) over every Latin Modern font of Debian's lmodern
# package, one process per font, in one run. The fonts are first written in
# each format by lmwrite (the test writers), each format's files in one
# directory as the lmodern package keeps its fonts; substitution fonts take
# each font's AFM file, in lmodern's directory, over the outlines of Latin
# Modern Roman converted once.
# Usage: bench/readers/run.sh BUILD_DIR
set -e
. "$(dirname "$0")/../lib.sh"
BUILD=${1:-build}
K="$BUILD/bin/kernola"
W="$BUILD/bench/lmwrite"
PFB=/usr/share/texmf/fonts/type1/public/lm
AFM=/usr/share/texmf/fonts/afm/public/lm
[ -x "$K" ] || { echo "bench: $K is not built" >&2; exit 1; }
[ -x "$W" ] || { echo "bench: $W is not built" >&2; exit 1; }
command -v t1disasm >/dev/null || { echo "bench: t1disasm (t1utils) is missing" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time (package time) is missing" >&2; exit 1; }

TMP=$(mktemp -d "${TMPDIR:-/tmp}/kernola-bench.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM
FONTS=$(cd "$PFB" && ls *.pfb | sed 's/\.pfb$//' | while read -r f; do [ -f "$AFM/$f.afm" ] && echo "$f"; done)
N=$(echo "$FONTS" | wc -l)
PFBS=$(for f in $FONTS; do echo "$PFB/$f.pfb"; done)

for fmt in digifont bitstream nimbusq; do
  # shellcheck disable=SC2086
  "$W" "$fmt" "$TMP/$fmt" --flat $FONTS >"$TMP/$fmt.list"
done
"$K" --root "$TMP/vroot" convert -q -t type1 -o "$TMP" --afm-dir "$AFM" "$PFB/lmr10.pfb"
VISUAL=$(ls "$TMP"/*.QGL | head -1)
: >"$TMP/substitution.list"
for f in $FONTS; do echo "$AFM/$f.afm" >>"$TMP/substitution.list"; done

cat $PFBS "$AFM"/*.afm >/dev/null
for fmt in digifont bitstream nimbusq; do cat "$TMP/$fmt"/* >/dev/null; done

# One timing of the commands of a file, run in turn by one shell: wall
# time, and the processor time (user and system) of the shell's children.
timed() {
  /usr/bin/time -f "%e %U %S" -o "$TMP/time.txt" sh -c "while read -r line; do eval \"\$line\" >/dev/null 2>&1 || true; done <'$1'"
  read -r wall user sys <"$TMP/time.txt"
  echo "$wall $(echo "$user + $sys" | bc)"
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

# Best of three rounds each, the tools taking turns, so that a load from
# elsewhere on the machine falls on all alike. On a shared machine the
# wall time follows the load more than the work; the processor time the
# processes take is the steadier measure, and the target is checked on it.
ROUNDS=${ROUNDS:-3}
r=0
while [ "$r" -lt "$ROUNDS" ]; do
  for job in peer digifont bitstream nimbusq substitution; do
    rm -rf "$TMP/root" "$TMP/out"
    mkdir -p "$TMP/out"
    set -- $(timed "$TMP/$job.cmds")
    eval "w=\${wall_$job:-} c=\${cpu_$job:-}"
    eval "wall_$job=$(bench_min "$w" "$1") cpu_$job=$(bench_min "$c" "$2")"
  done
  r=$((r + 1))
done

echo "fonts: $N (one process per font, best of $ROUNDS rounds; wall time, processor time)"
printf "t1disasm:                         %6.3f s %6.3f s\n" "$wall_peer" "$cpu_peer"
fail=0
for job in digifont bitstream nimbusq substitution; do
  eval "w=\$wall_$job c=\$cpu_$job"
  printf "kernola convert -t %-13s %6.3f s %6.3f s  ratio %.2f wall, %.2f processor\n" "$job:" "$w" "$c" \
    "$(echo "$w / $wall_peer" | bc -l)" "$(echo "$c / $cpu_peer" | bc -l)"
  [ "$(echo "$c <= $cpu_peer" | bc)" -eq 1 ] || fail=1
done
[ "$fail" -eq 0 ] || { echo "bench: a reader took more processor time than t1disasm" >&2; exit 1; }
