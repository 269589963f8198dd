#!/bin/sh
# Whole-program differential run: two builds' `vorna run` on the same random
# statement lists (tests/support/random_lists.h, written by the `random_list`
# program of the build), each run in a scratch directory of its own with a
# fresh machine image, no terminal and no keys. Compares standard output,
# standard error, the exit status and every file the run wrote; prints a
# summary, the first differing seed and what differed in it. Not part of the
# tests; nothing is asserted (the exit status is 1 when a list differed, so
# a loop can stop on it).
#   bench/runtime/differential.sh OLD_BIN NEW_BIN [COUNT] [FIRST_SEED]
#     OLD_BIN, NEW_BIN  directories holding `vorna` (e.g. /work/base-bin build/bin)
#     COUNT             how many lists (default 500), seeds FIRST_SEED.. (default 1)
#   RANDOM_LIST=path    the list writer (default: NEW_BIN/random_list, else build/bin's)
#   FLAGS="--trace"     options for both `vorna run`s (--trace or --warn compare more)
#   KEEP=DIR            keeps the first differing list and both runs' output in DIR
# Replay a seed: `build/bin/random_list SEED > l.bas && vorna run l.bas`.
set -eu
if [ $# -lt 2 ] || [ $# -gt 4 ]; then
  sed -n '10,16p' "$0" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
count=${3:-500}
first=${4:-1}
flags=${FLAGS:-}
lists=${RANDOM_LIST:-}
if [ -z "$lists" ]; then
  lists=$new/random_list
  [ -x "$lists" ] || lists=$here/../../build/bin/random_list
fi
for program in "$old/vorna" "$new/vorna" "$lists"; do
  [ -x "$program" ] || { echo "differential: $program is missing (build it first)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/vorna-differential-XXXXXX)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy
export VORNA_TIME=virtual
export XDG_RUNTIME_DIR="$work"
export COMSPEC=/bin/true
unset VORNA_RECORD VORNA_TONE_LOG TERM 2>/dev/null || true

# run SIDE BIN: the list in $work/list.bas run by BIN/vorna in $work/SIDE/files,
# on the same image path for both sides (so that no message tells them apart).
run() {
  rm -rf "$work/$1" "$work/machine.img"
  mkdir -p "$work/$1/files"
  status=0
  (cd "$work/$1/files" && VORNA_MACHINE="$work/machine.img" \
    timeout 60 "$2/vorna" run $flags "$work/list.bas" </dev/null \
    >"$work/$1/stdout" 2>"$work/$1/stderr") || status=$?
  echo "$status" >"$work/$1/status"
}

differing=0
first_seed=""
first_what=""
seed=$first
last=$((first + count - 1))
while [ "$seed" -le "$last" ]; do
  "$lists" "$seed" >"$work/list.bas"
  run old "$old"
  run new "$new"
  what=""
  for part in status stdout stderr; do
    cmp -s "$work/old/$part" "$work/new/$part" || what="$what $part"
  done
  diff -r "$work/old/files" "$work/new/files" >/dev/null 2>&1 || what="$what files"
  if [ -n "$what" ]; then
    differing=$((differing + 1))
    if [ -z "$first_seed" ]; then
      first_seed=$seed
      first_what=$what
      echo "list $seed differs in:$what"
      for part in status stdout stderr; do
        diff -u --label "old $part" --label "new $part" "$work/old/$part" "$work/new/$part" |
          head -n 40 || true
      done
      diff -r "$work/old/files" "$work/new/files" | head -n 40 || true
      if [ -n "${KEEP:-}" ]; then
        mkdir -p "$KEEP"
        cp -r "$work/list.bas" "$work/old" "$work/new" "$KEEP/"
        echo "kept in $KEEP"
      fi
    fi
  fi
  seed=$((seed + 1))
done

echo "differential: $count lists (seeds $first to $last), $differing differing"
if [ -n "$first_seed" ]; then
  echo "first differing seed: $first_seed ($first_what )"
  exit 1
fi
