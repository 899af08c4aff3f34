#!/bin/sh
# Runs every libFuzzer target of a KERNOLA_FUZZ build for a bounded time,
# seeded from the committed corpus and from real files (seeds.sh).
#   fuzz/run.sh FUZZ_BUILD SECONDS_PER_TARGET [PROGRAMS_BIN]
# PROGRAMS_BIN holds kernola and svg2scodl for the seeds (default: build/bin).
# Exit status 1 when a target found a crash, a leak or a timeout; the input
# is kept in FUZZ_BUILD/fuzz/findings.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
seconds=$2
bin=${3:-$here/../build/bin}
work=$build/fuzz/work
findings=$build/fuzz/findings
rm -rf "$work"
mkdir -p "$work" "$findings"
"$here/seeds.sh" "$bin" "$work/seeds" 1

status=0
targets=$(cd "$build/fuzz" && ls fuzz_* 2>/dev/null | sed 's/^fuzz_//')
[ -n "$targets" ] || { echo "fuzz: no fuzz targets in $build/fuzz" >&2; exit 2; }
for target in $targets; do
  prog=$build/fuzz/fuzz_$target
  corpus=$work/corpus-$target
  mkdir -p "$corpus"
  echo "fuzz: $target for ${seconds}s"
  # Inputs larger than the real files the format has are not worth the time.
  if ! "$prog" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=300000 \
       -print_final_stats=1 -artifact_prefix="$findings/$target-" \
       "$corpus" "$here/corpus/$target" "$work/seeds/$target" >"$work/$target.log" 2>&1; then
    echo "fuzz: $target FOUND A PROBLEM (see $work/$target.log, input in $findings)" >&2
    tail -40 "$work/$target.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work/$target.log" | tr '\n' ' '
    echo
  fi
done
exit $status
