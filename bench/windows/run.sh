#!/bin/sh
# Start-up of kernola's main window to its first paint, offscreen, against
# a bare Qt main window with one label (the floor Qt sets): each started
# RUNS times (default 20) as a fresh process, the two taking turns, in a
# fresh environment root each time. Prints, for each, the time from main
# to the first paint as the program measures it and the whole process
# (exec to exit, the shared libraries' loading included), median and best.
# Usage: bench/windows/run.sh BUILD_DIR
set -e
BUILD=${1:-build}
P="$BUILD/bin/window_startup"
[ -x "$P" ] || { echo "bench: $P is not built" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
RUNS=${RUNS:-20}
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kernola-window.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM
python3 - "$P" "$TMP" "$RUNS" <<'PY'
import statistics, subprocess, sys, time
prog, tmp, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
res = {"kernola": ([], []), "empty": ([], [])}
for i in range(runs + 1):
    for kind in ("kernola", "empty"):
        args = [prog, kind] + ([f"{tmp}/root{i}"] if kind == "kernola" else [])
        t0 = time.perf_counter()
        out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
        t1 = time.perf_counter()
        if i == 0:
            continue  # the first round warms the page cache
        res[kind][0].append(float(out.strip()))
        res[kind][1].append((t1 - t0) * 1000)
for kind, (paint, whole) in res.items():
    name = "kernola main window" if kind == "kernola" else "bare Qt window"
    print(f"{name:20s} first paint {statistics.median(paint):6.1f} ms median, {min(paint):6.1f} best;"
          f" whole process {statistics.median(whole):6.1f} ms median, {min(whole):6.1f} best")
PY
