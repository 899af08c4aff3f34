#!/bin/sh
# svg2scodl against rsvg-convert -f pdf on the same generated drawing, and
# the peak memory of svg2scodl (filter included) for 10 000 and 100 000
# objects. Usage: bench/svg2scodl/run.sh [BUILD_DIR]   (default: build)
set -e
. "$(dirname "$0")/../lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KERNOLA_ROOT="$work/root"

python3 "$here/gen.py" 100000 > "$work/p100k.svg"
python3 "$here/gen.py" 10000 > "$work/p10k.svg"

ours=$(bench_best_of_three "$bin/svg2scodl" -q "$work/p100k.svg" -o "$work/p100k.scd")
peer=$(bench_best_of_three rsvg-convert -f pdf -o "$work/p100k.pdf" "$work/p100k.svg")
echo "100000 paths: svg2scodl ${ours}s, rsvg-convert -f pdf ${peer}s, ratio $(echo "scale=3; $ours / $peer" | bc) (target at most 0.08)"
r10=$(bench_peak_rss "$bin/svg2scodl" -q "$work/p10k.svg" -o "$work/p10k.scd")
r100=$(bench_peak_rss "$bin/svg2scodl" -q "$work/p100k.svg" -o "$work/p100k.scd")
echo "peak RSS svg2scodl: 10000 paths $r10 KiB, 100000 paths $r100 KiB"
# Memory per object: the whole peak over the objects, and what each object
# adds between the two drawings.
echo "per object: $(echo "scale=3; $r10 / 10000" | bc) KiB at 10000, $(echo "scale=3; $r100 / 100000" | bc) KiB at 100000, $(echo "scale=3; ($r100 - $r10) / 90000" | bc) KiB each added"
echo "input sizes: $(wc -c < "$work/p10k.svg") and $(wc -c < "$work/p100k.svg") bytes"

# Hostile drawings: a 2 KB fan-out of nested <use>, one path of 100 000
# copies of a triangle, one of 50 000 full circles.
fixtures=$(cd "$here/../../tests/fixtures/svg" && pwd)
python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
tri = " ".join("M10 10 L90 10 L50 90 Z" for _ in range(100000))
circ = " ".join("M90 50 A40 40 0 1 1 10 50 A40 40 0 1 1 90 50 Z" for _ in range(50000))
for name, d in (("tri", tri), ("circ", circ)):
    open(f"{w}/{name}.svg", "w").write(
        f'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><path d="{d}" fill="red"/></svg>')
PY
for f in "$fixtures/use-fanout.svg" "$work/tri.svg" "$work/circ.svg"; do
  t=$(bench_best_of_three "$bin/svg2scodl" -q "$f" -o "$work/h.scd")
  echo "$(basename "$f"): svg2scodl ${t}s, peak RSS $(bench_peak_rss "$bin/svg2scodl" -q "$f" -o "$work/h.scd") KiB, $(wc -c < "$work/h.scd") bytes of SCODL"
done

# The filter alone: objects made one at a time, so only the filter could
# make memory grow with their number.
for n in 10000 100000; do
  printf '%s: ' "filmout_membench $n"
  "$bin/filmout_membench" "$n" "$work/m$n.scd"
done
