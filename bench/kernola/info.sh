#!/bin/sh
# `kernola info` over a QGL file of 100 font blocks against one of 5 (the
# same converted font, lmr10, chained again and again), best of ROUNDS, with
# the system calls of each; the time should grow with the blocks, not with
# their square.
# Usage: bench/kernola/info.sh BUILD_DIR
set -e
. "$(dirname "$0")/../lib.sh"
BUILD=${1:-build}
K="$BUILD/bin/kernola"
PFB=/usr/share/texmf/fonts/type1/public/lm
AFM=/usr/share/texmf/fonts/afm/public/lm
[ -x "$K" ] || { echo "bench: $K is not built" >&2; exit 1; }
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kernola-info.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM
ROUNDS=${ROUNDS:-5}

mkdir -p "$TMP/one"
"$K" --root "$TMP/root" -q convert -t type1 --afm-dir "$AFM" -o "$TMP/one" --file ONE.QGL "$PFB/lmr10.pfb" >/dev/null
python3 - "$TMP" <<'EOF'
import struct, sys
tmp = sys.argv[1]
block = open(tmp + "/one/ONE.QGL", "rb").read()
for n in (5, 100):
    out = bytearray()
    for i in range(n):
        b = bytearray(block)
        # the block length word: the distance to the next block, 0 in the last
        struct.pack_into("<H", b, 0, 0 if i == n - 1 else len(block))
        out += b
    open("%s/B%d.QGL" % (tmp, n), "wb").write(out)
EOF
for n in 5 100; do
  best=
  r=0
  while [ "$r" -lt "$ROUNDS" ]; do
    t0=$(bench_now)
    "$K" --root "$TMP/root" info "$TMP/B$n.QGL" >"$TMP/out.txt"
    t1=$(bench_now)
    best=$(bench_min "$best" "$(bench_elapsed "$t0" "$t1")")
    r=$((r + 1))
  done
  eval "t$n=$best"
  calls=-
  if command -v strace >/dev/null; then
    strace -f -c -o "$TMP/sc.txt" "$K" --root "$TMP/root" info "$TMP/B$n.QGL" >/dev/null
    calls=$(tail -1 "$TMP/sc.txt" | awk '{print $4}')
  fi
  printf "info, %3d blocks: %.1f ms, %s system calls, %s blocks shown\n" "$n" "$(echo "$best * 1000" | bc -l)" "$calls" \
    "$(grep -c '^block' "$TMP/out.txt")"
done
printf "100 blocks / 5 blocks: %.2f\n" "$(echo "$t100 / $t5" | bc -l)"
