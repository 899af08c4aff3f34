#!/bin/sh
# svg2scodl against rsvg-convert -f pdf on one drawing of 10 000
# gradient-filled and 1 000 pattern-filled objects, and the peak memory of
# svg2scodl for that drawing and for one ten times larger.
# Usage: bench/paint_servers/run.sh [BUILD_DIR]   (default: build)
set -e
. "$(dirname "$0")/../lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KERNOLA_ROOT="$work/root"

python3 "$here/gen.py" 10000 1000 > "$work/g10k.svg"
python3 "$here/gen.py" 100000 10000 > "$work/g100k.svg"

# Ours and the peer in turns, best of five each, so that a change in the
# machine's load falls on both. Sets $ours and $peer.
unready() { :; }
run_ours() { "$bin/svg2scodl" -q "$work/g10k.svg" -o "$work/g10k.scd" > /dev/null 2>&1; }
run_peer() { rsvg-convert -f pdf -o "$work/g10k.pdf" "$work/g10k.svg" > /dev/null 2>&1; }
ROUNDS=5 bench_in_turns unready run_ours run_peer
echo "10000 gradient + 1000 pattern objects: svg2scodl ${ours}s, rsvg-convert -f pdf ${peer}s, ratio $(echo "scale=3; $ours / $peer" | bc)"
echo "output: $(wc -c < "$work/g10k.scd") bytes of SCODL"
echo "peak RSS svg2scodl: 11000 objects $(bench_peak_rss "$bin/svg2scodl" -q "$work/g10k.svg" -o "$work/g10k.scd") KiB, 110000 objects $(bench_peak_rss "$bin/svg2scodl" -q "$work/g100k.svg" -o "$work/g100k.scd") KiB"

# The filter alone: gradient-filled shapes made one at a time, so only the
# filter (and the fill library) could make memory grow with their number.
for n in 10000 100000; do
  printf '%s: ' "fountain_membench $n"
  "$bin/fountain_membench" "$n" "$work/f$n.scd"
done
