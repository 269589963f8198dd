#!/bin/sh
# Side-by-side speed of `vorna run` and bwbasic, yabasic and brandy on the
# same flat statement list (see gen.py), whole processes timed with hyperfine
# in one run, at 10,000 and 100,000 statements with 25 and 150 variables.
# "150 variables" fills this runtime's store: 126 generated variables, S$,
# the 21 predefined names and INKEY$/KEYPRESSED make 150 slots (151 is the
# most it holds); the peers run the same 126 variables. Prints each median,
# vorna's statements per second and how many times faster than the fastest
# peer it is, by wall-clock medians and by CPU time. Not part of the tests;
# nothing is asserted.
#   bench/runtime/run.sh [BUILD_BIN_DIR]    (default: build/bin)
#   SIZES="10000" VARIABLES="25" PEERS="brandy" bench/runtime/run.sh   (a subset)
# Needs: apt-get install hyperfine bwbasic yabasic brandy
# bwbasic and yabasic take tens of seconds at 100,000 statements (their time
# grows with the square of the program's length), so they get the fewest runs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../../build/bin}" && pwd)
sizes=${SIZES:-10000 100000}
variables=${VARIABLES:-25 150}
peers=${PEERS:-brandy bwbasic yabasic}
work=$(mktemp -d /tmp/vorna-bench-runtime-XXXXXX)
trap 'rm -rf "$work"' EXIT
export VORNA_MACHINE="$work/machine.img"
export SDL_VIDEODRIVER=dummy

peer_command() {
  case $1 in
    bwbasic) echo "sh -c 'bwbasic bwbasic.bas </dev/null'" ;;
    yabasic) echo "yabasic yabasic.yab" ;;
    brandy) echo "sh -c 'brandy -size 64M -quit brandy.bbc </dev/null'" ;;
  esac
}

for n in $sizes; do
  for v in $variables; do
    generated=$v
    [ "$v" -gt 126 ] && generated=126
    dir="$work/n${n}_v${v}"
    python3 "$here/gen.py" "$n" "$generated" "$dir"
    cd "$dir"
    set -- -n vorna "$bin/vorna run vorna.bas"
    for p in $peers; do set -- "$@" -n "$p" "$(peer_command "$p")"; done
    hyperfine --warmup 1 --min-runs 3 --max-runs 30 -N --export-json "$dir/result.json" \
      "$@" >/dev/null
    python3 - "$dir/result.json" "$n" "$v" <<'PY'
import json, sys
# Wall-clock medians, and the mean CPU time (user + system) beside them: on a
# busy machine the CPU time shows the work when waiting for a core swamps
# the wall clock.
runs = json.load(open(sys.argv[1]))["results"]
wall = {r["command"]: r["median"] for r in runs}
cpu = {r["command"]: r["user"] + r["system"] for r in runs}
n, v = int(sys.argv[2]), sys.argv[3]
print(f"== {n} statements, {v} variables      wall median        cpu (user+system)")
for name in sorted(wall, key=lambda k: (k != "vorna", wall[k])):
    print(f"  {name:8s} {wall[name] * 1000:9.1f} ms {wall[name] / wall['vorna']:6.1f} x"
          f"   {cpu[name] * 1000:9.1f} ms {cpu[name] / cpu['vorna']:6.1f} x")
print(f"  vorna: {n / wall['vorna'] / 1000:.0f} k statements/s by the wall clock,"
      f" {n / cpu['vorna'] / 1000:.0f} k by CPU time")
peers = [k for k in wall if k != "vorna"]
if peers:
    w = min(peers, key=lambda k: wall[k])
    c = min(peers, key=lambda k: cpu[k])
    print(f"  fastest peer: {w} {wall[w] / wall['vorna']:.1f} x vorna's wall time;"
          f" {c} {cpu[c] / cpu['vorna']:.1f} x its CPU time")
PY
    cd "$work"
  done
done
