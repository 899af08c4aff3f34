#!/bin/sh
# Page faults and CPU time of one process converting lmr10 (Latin Modern,
# with its AFM) into a root that already holds one other converted font,
# against t1disasm on the same font, in one run (perf stat, REPEAT runs
# each, default 50). A second kernola (OLD, e.g. a build of main) is
# measured in the same run when given.
# Usage: bench/kernola/faults.sh BUILD_DIR [OLD_KERNOLA]
set -e
BUILD=${1:-build}
K="$BUILD/bin/kernola"
OLD=$2
PFB=/usr/share/texmf/fonts/type1/public/lm
AFM=/usr/share/texmf/fonts/afm/public/lm
REPEAT=${REPEAT:-50}
[ -x "$K" ] || { echo "bench: $K is not built" >&2; exit 1; }
command -v perf >/dev/null || { echo "bench: perf (linux-perf) is missing" >&2; exit 1; }
command -v t1disasm >/dev/null || { echo "bench: t1disasm (t1utils) is missing" >&2; exit 1; }

TMP=$(mktemp -d "${TMPDIR:-/tmp}/kernola-faults.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM
cat "$PFB/lmr10.pfb" "$PFB/lmb10.pfb" "$AFM/lmr10.afm" "$AFM/lmb10.afm" >/dev/null
"$K" --root "$TMP/ready" convert -q -t type1 --afm-dir "$AFM" "$PFB/lmb10.pfb" >/dev/null
# Each run starts from the same root, made ready untimed.
printf '#!/bin/sh\nrm -rf "%s/root" && cp -a "%s/ready" "%s/root"\n' "$TMP" "$TMP" "$TMP" >"$TMP/pre.sh"
chmod +x "$TMP/pre.sh"

measure() {
  perf stat -x, -e page-faults,task-clock -r "$REPEAT" --pre "$TMP/pre.sh" "$@" 2>"$TMP/stat" >/dev/null
  faults=$(sed -n 's/^\([0-9.]*\),[^,]*,page-faults.*/\1/p' "$TMP/stat")
  ms=$(sed -n 's/^\([0-9.]*\),msec,task-clock.*/\1/p' "$TMP/stat")
}
report() {
  printf "%-22s %6.0f page faults, %5.2f ms CPU\n" "$1" "$faults" "$ms"
}
measure "$K" --root "$TMP/root" convert -q -t type1 --afm-dir "$AFM" "$PFB/lmr10.pfb"
report "kernola"
if [ -n "$OLD" ]; then
  measure "$OLD" --root "$TMP/root" convert -q -t type1 --afm-dir "$AFM" "$PFB/lmr10.pfb"
  report "kernola (old)"
fi
measure t1disasm "$PFB/lmr10.pfb" "$TMP/out.txt"
report "t1disasm"
