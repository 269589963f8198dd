#!/bin/sh
# Start-up cost of a program that sets up the machine and the console and
# ends, beside a bare process, timed in the same run with hyperfine.
set -eu
bin="${1:-build/bin}"
export VORNA_MACHINE="${TMPDIR:-/tmp}/vorna-startup-bench.img"
hyperfine -N --warmup 20 --runs 300 \
  "true" \
  "$bin/probe write 1 1 0x07 x" \
  "$bin/savepos" 2>/dev/null || hyperfine -N --warmup 20 --runs 300 "true" "$bin/probe write 1 1 0x07 x"
rm -f "$VORNA_MACHINE"
