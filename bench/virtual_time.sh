#!/bin/sh
# Real time against virtual time, with hyperfine, beside a baseline timed in
# the same run (`vorna run` of an empty statement list: start-up alone):
#   1. 200 piped keys into one INPUT (each key shows at least one blink
#      cycle of the line editor: 84 ms in real time);
#   2. the seven examples with their keys (`vorna test -j 1 examples`).
# Prints the median of each and the ratio real / virtual.
#   bench/virtual_time.sh [BUILD_DIR] [REAL_RUNS] [VIRTUAL_RUNS]   (build, 3, 20)
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-build}/bin" && pwd)"
real_runs="${2:-3}"
virtual_runs="${3:-20}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export VORNA_MACHINE="$dir/machine.img"
cd "$dir"
: >empty.bas
printf 'INPUT "Text" , A$\nPRINT A$\n' >input.bas
python3 -c 'import sys; sys.stdout.write("x" * 199 + "\r")' >keys200
"$bin/vorna" run empty.bas >/dev/null </dev/null  # the image exists before timing

run() {  # NAME RUNS COMMAND
  hyperfine -N --style none --runs "$2" --export-json "$dir/$1.json" -n "$1" "$3" >/dev/null 2>&1 ||
    hyperfine --style none --runs "$2" --export-json "$dir/$1.json" -n "$1" "$3" >/dev/null
}
run baseline "$virtual_runs" "$bin/vorna run empty.bas"
run keys_real "$real_runs" "sh -c 'VORNA_TIME=real $bin/vorna run input.bas <keys200 >/dev/null'"
run keys_virtual "$virtual_runs" "sh -c 'VORNA_TIME=virtual $bin/vorna run input.bas <keys200 >/dev/null'"
run examples_real "$real_runs" "$bin/vorna test -j 1 --real-time $root/examples"
run examples_virtual "$virtual_runs" "$bin/vorna test -j 1 $root/examples"

python3 - "$dir" <<'PY'
import json, sys
d = sys.argv[1]
def median(name):
    return json.load(open(f"{d}/{name}.json"))["results"][0]["median"] * 1000
base = median("baseline")
print(f"baseline: vorna run (empty list)        median {base:9.1f} ms")
for what, label in (("keys", "200 piped keys into one INPUT"), ("examples", "7 examples with their keys")):
    real, virt = median(what + "_real"), median(what + "_virtual")
    print(f"{label:34s}   real {real:9.1f} ms   virtual {virt:7.1f} ms   real/virtual {real / virt:6.1f}x")
PY
