# What the benchmark scripts share; each sources it first:
#   . "$(dirname "$0")/../lib.sh"
# Times are wall-clock seconds as bc writes them.

# The wall clock, in seconds with nanoseconds.
bench_now() { date +%s.%N; }

# The seconds from $1 to $2, two readings of bench_now.
bench_elapsed() { echo "$2 - $1" | bc; }

# The smaller of a best time so far ($1, empty before the first) and a new
# one ($2).
bench_min() {
  if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc)" -eq 1 ]; then echo "$2"; else echo "$1"; fi
}

# The smallest of the times on standard input, one a line.
bench_least() { sort -g | head -1; }

# Times two commands in turns, ROUNDS times (default 3), so that a load from
# elsewhere on the machine falls on both alike: each round $1 readies it,
# untimed, then $2 (ours) and $3 (the peer) run timed, one after the other.
# Sets ours and peer to the best seconds of each.
bench_in_turns() {
  ours=
  peer=
  _bench_r=0
  while [ "$_bench_r" -lt "${ROUNDS:-3}" ]; do
    "$1"
    _bench_t0=$(bench_now)
    "$2"
    _bench_t1=$(bench_now)
    "$3"
    _bench_t2=$(bench_now)
    ours=$(bench_min "$ours" "$(bench_elapsed "$_bench_t0" "$_bench_t1")")
    peer=$(bench_min "$peer" "$(bench_elapsed "$_bench_t1" "$_bench_t2")")
    _bench_r=$((_bench_r + 1))
  done
}

# The peer of the exports: t1asm assembling every $1/txt/*.txt (made by
# bench_lm_sources) into the folder $1/asm, which is there.
bench_t1asm_each() {
  for _bench_f in "$1/txt"/*.txt; do
    t1asm -b "$_bench_f" "$1/asm/$(basename "$_bench_f" .txt).pfb"
  done
}

# The sources of the exports, untimed: every font of the Type 1 folder $3
# converted by kernola $1 (environment root $2/root, metrics from $4) into
# $2/qgl, and disassembled by t1disasm into $2/txt.
bench_lm_sources() {
  mkdir -p "$2/qgl" "$2/txt"
  for _bench_f in "$3"/*.pfb; do
    "$1" --root "$2/root" -q convert -t type1 --afm-dir "$4" -o "$2/qgl" "$_bench_f" >/dev/null 2>&1 || true
    t1disasm "$_bench_f" "$2/txt/$(basename "$_bench_f" .pfb).txt"
  done
}

# The wall-clock seconds of a command, best of three runs, its output
# discarded.
bench_best_of_three() {
  _bench_b=
  for _bench_i in 1 2 3; do
    _bench_s=$(bench_now)
    "$@" >/dev/null 2>&1
    _bench_e=$(bench_now)
    _bench_b=$(bench_min "$_bench_b" "$(bench_elapsed "$_bench_s" "$_bench_e")")
  done
  echo "$_bench_b"
}

# The peak resident set of a command in KiB, as /usr/bin/time -v measures
# it; the command's output is discarded and its exit status returned.
bench_peak_rss() {
  _bench_t=$(mktemp "${TMPDIR:-/tmp}/bench-time.XXXXXX")
  _bench_rc=0
  /usr/bin/time -v "$@" 2>"$_bench_t" >/dev/null || _bench_rc=$?
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$_bench_t"
  rm -f "$_bench_t"
  return "$_bench_rc"
}
