#!/usr/bin/env python3
"""Ratio of the peers' time to `vorna run`'s on the flat lists of gen.py,
with the runs interleaved: vorna, then each peer, round after round, and the
medians compared. run.sh (hyperfine) times all runs of one program before the
next, so a change in the machine's load between them moves the ratio; here
every program sees the same load. Not part of the tests; nothing is asserted.

usage: bench/runtime/ratio.py [BUILD_BIN_DIR]      (default: build/bin)
  SIZES="10000 100000" VARIABLES="25 150" PEERS="brandy bwbasic yabasic"
  ROUNDS=11 (fewer for a peer that takes seconds a run: bwbasic and yabasic
  at 100,000 statements)
Needs: apt-get install bwbasic yabasic brandy"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEER_COMMANDS = {
    "bwbasic": ["sh", "-c", "bwbasic bwbasic.bas </dev/null"],
    "yabasic": ["yabasic", "yabasic.yab"],
    "brandy": ["sh", "-c", "brandy -size 64M -quit brandy.bbc </dev/null"],
}


def timed(command, cwd, env):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def main():
    bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                              os.path.join(HERE, "..", "..", "build", "bin"))
    sizes = [int(s) for s in os.environ.get("SIZES", "10000 100000").split()]
    variables = [int(v) for v in os.environ.get("VARIABLES", "25 150").split()]
    peers = os.environ.get("PEERS", "brandy bwbasic yabasic").split()
    rounds = int(os.environ.get("ROUNDS", "11"))
    with tempfile.TemporaryDirectory(prefix="vorna-bench-ratio-") as work:
        env = dict(os.environ, VORNA_MACHINE=os.path.join(work, "machine.img"),
                   SDL_VIDEODRIVER="dummy")
        for n in sizes:
            for v in variables:
                # 126 generated variables fill the store of 150 slots (see run.sh).
                d = os.path.join(work, f"n{n}_v{v}")
                subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), str(n),
                                str(min(v, 126)), d], check=True, stdout=subprocess.DEVNULL)
                commands = {"vorna": [os.path.join(bin_dir, "vorna"), "run", "vorna.bas"]}
                commands.update({p: PEER_COMMANDS[p] for p in peers})
                for command in commands.values():
                    timed(command, d, env)  # warm-up
                times = {name: [] for name in commands}
                for _ in range(rounds):
                    for name, command in commands.items():
                        times[name].append(timed(command, d, env))
                median = {name: statistics.median(t) for name, t in times.items()}
                print(f"== {n} statements, {v} variables, {rounds} interleaved rounds, medians")
                for name in sorted(median, key=lambda k: (k != "vorna", median[k])):
                    print(f"  {name:8s} {median[name] * 1000:9.1f} ms"
                          f" {median[name] / median['vorna']:6.1f} x")
                if peers:
                    fastest = min(peers, key=lambda p: median[p])
                    print(f"  vorna: {n / median['vorna'] / 1000:.0f} k statements/s;"
                          f" fastest peer {fastest} {median[fastest] / median['vorna']:.1f} x")


if __name__ == "__main__":
    main()
