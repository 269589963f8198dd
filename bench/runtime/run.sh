#!/bin/sh
# Side-by-side speed of this runtime and bwbasic, yabasic and brandy on the
# same flat statement list (see gen.py), timed with hyperfine at 10,000 and
# 100,000 statements with 25 and 125 variables in use (125 user variables
# plus the 21 predefined names and INKEY$/KEYPRESSED nearly fill this
# runtime's 151 slots). Not part of the tests; nothing is asserted.
#   bench/runtime/run.sh [BUILD_BIN_DIR]    (default: build/bin)
# Needs: apt-get install hyperfine bwbasic yabasic brandy
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../../build/bin}" && pwd)
work=$(mktemp -d /tmp/vorna-bench-runtime-XXXXXX)
trap 'rm -rf "$work"' EXIT
export VORNA_MACHINE="$work/machine.img"
export SDL_VIDEODRIVER=dummy
for n in 10000 100000; do
  for v in 25 125; do
    dir="$work/n${n}_v${v}"
    python3 "$here/gen.py" "$n" "$v" "$dir"
    cd "$dir"
    echo "== $n statements, $v variables"
    hyperfine --warmup 1 --runs 5 -N --export-markdown "$dir/result.md" \
      -n vorna "$bin/vorna run vorna.bas" \
      -n bwbasic "sh -c 'bwbasic bwbasic.bas </dev/null'" \
      -n yabasic "yabasic yabasic.yab" \
      -n brandy "sh -c 'brandy -size 64M -quit brandy.bbc </dev/null'" >/dev/null
    cat "$dir/result.md"
    cd "$work"
  done
done
