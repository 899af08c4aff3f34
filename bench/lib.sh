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
