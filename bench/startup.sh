#!/bin/sh
# Start-up cost beside a bare process: a program that sets up the machine and
# the console and ends (probe), `vorna run` of an empty statement list, and
# bwbasic with an empty program when it is installed. The commands are run
# interleaved (one of each in turn, many rounds), so that a busy machine
# slows them alike; prints each median and its cost beyond the bare process.
#   bench/startup.sh [BUILD_DIR] [ROUNDS]     (defaults: build, 400)
set -eu
bin="$(cd "${1:-build}/bin" && pwd)"
rounds="${2:-400}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export VORNA_MACHINE="$dir/machine.img"
cd "$dir"
: >empty.bas
printf 'END\n' >end.bas
"$bin/probe" write 1 1 0x07 x >/dev/null  # the image exists before timing
python3 - "$bin" "$rounds" <<'PY'
import shutil, statistics, subprocess, sys, time
bin_dir, rounds = sys.argv[1], int(sys.argv[2])
commands = {
    "bare process (true)": ["true"],
    "probe write": [f"{bin_dir}/probe", "write", "1", "1", "0x07", "x"],
    "vorna run (empty list)": [f"{bin_dir}/vorna", "run", "empty.bas"],
}
if shutil.which("bwbasic"):
    commands["bwbasic (empty program)"] = ["bwbasic", "end.bas"]
times = {name: [] for name in commands}
for _ in range(rounds):
    for name, argv in commands.items():
        start = time.perf_counter_ns()
        subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        times[name].append(time.perf_counter_ns() - start)
bare = statistics.median(times["bare process (true)"])
beyond = {}
for name, t in times.items():
    m = statistics.median(t)
    beyond[name] = m - bare
    print(f"{name:26s} median {m / 1e6:6.2f} ms   beyond bare {(m - bare) / 1e6:6.2f} ms")
peer = beyond.get("bwbasic (empty program)")
if peer:
    print(f"vorna run's cost beyond a bare process is {beyond['vorna run (empty list)'] / peer:.2f}"
          " of bwbasic's")
PY
