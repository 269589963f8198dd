#!/bin/sh
# Start-up cost of a program that sets up the machine and the console and
# ends, beside a bare process, timed in the same run with hyperfine; prints
# the medians. Usage: bench/startup.sh [BUILD_DIR]
set -eu
bin="${1:-build}/bin"
dir=$(mktemp -d)
export VORNA_MACHINE="$dir/machine.img"
hyperfine -N --warmup 30 --runs 400 --export-json "$dir/times.json" \
  "true" "$bin/probe write 1 1 0x07 x" >/dev/null
python3 - "$dir/times.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"{r['command']:40s} median {r['median'] * 1000:6.2f} ms")
PY
rm -rf "$dir"
