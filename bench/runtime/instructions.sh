#!/bin/sh
# Instructions per statement of `vorna run` on the flat lists of gen.py,
# counted by callgrind: (list - empty list) / statements, where the list's
# statements are gen.py's, its start values and its four OPEN/CLOSE lines.
# Instruction counts are the stable measure on a shared machine; time them
# with ratio.py beside it. Not part of the tests; nothing is asserted.
#   bench/runtime/instructions.sh [BUILD_BIN_DIR]     (default: build/bin)
#   SIZES="10000 100000" VARIABLES="25 150" KINDS=1 (also each statement kind alone, 3,000 each)
# Needs: apt-get install valgrind
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../../build/bin}" && pwd)
sizes=${SIZES:-10000 100000}
variables=${VARIABLES:-25 150}
work=$(mktemp -d /tmp/vorna-bench-instructions-XXXXXX)
trap 'rm -rf "$work"' EXIT
export VORNA_MACHINE="$work/machine.img" SDL_VIDEODRIVER=dummy

count() {  # instructions of `vorna run $2` in directory $1
  (cd "$1" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin/vorna" run "$2" \
    2>&1 >/dev/null </dev/null | sed -n 's/.*Collected : //p')
}

: >"$work/empty.bas"
count "$work" empty.bas >/dev/null  # the first run makes the machine image
empty=$(count "$work" empty.bas)
echo "empty list: $empty instructions"
for n in $sizes; do
  for v in $variables; do
    generated=$v
    [ "$v" -gt 126 ] && generated=126
    dir="$work/n${n}_v${v}"
    python3 "$here/gen.py" "$n" "$generated" "$dir"
    total=$(count "$dir" vorna.bas)
    statements=$((n + generated + 4))
    echo "$n statements, $v variables: $(((total - empty) / statements)) instructions per statement"
  done
done
[ -n "${KINDS:-}" ] || exit 0
# Each kind alone: 3,000 statements of one kind after the same start lines,
# less the same list without them.
python3 - "$here" "$work/kinds" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[1])
import gen
for n, name in ((3000, "k"), (0, "none")):
    for k in range(6):
        d = os.path.join(sys.argv[2], f"{name}{k}")
        os.makedirs(d, exist_ok=True)
        gen.statements = lambda n, v, k=k: ((k, i % v + 1, (i * 7 + 3) % v + 1,
                                             (i * 13 + 5) % v + 1) for i in range(n))
        with open(os.path.join(d, "bench_in.txt"), "w") as f:
            for i in range(n + 16):
                f.write("%d\r\n" % (i % 9 + 1))
        gen.write(os.path.join(d, "vorna.bas"),
                  ['OPEN "bench_in.txt" FOR INPUT AS 2', 'OPEN "bench_out.txt" FOR OUTPUT AS 1'],
                  gen.VORNA, ["CLOSE 1", "CLOSE 2"], n, 126, "LET V{i} = {i}")
PY
base=$(count "$work/kinds/none0" vorna.bas)
for k in 0 1 2 3 4 5; do
  total=$(count "$work/kinds/k$k" vorna.bas)
  echo "kind $k ($(sed -n 129p "$work/kinds/k$k/vorna.bas")): $(((total - base) / 3000)) instructions per statement"
done
