#!/usr/bin/env python3
"""Generates one flat statement list in four BASIC dialects: this runtime's,
bwbasic's, yabasic's and brandy's (BBC BASIC). Every list does the same work
in the same order: LET with arithmetic, IF with THEN and ELSE, PRINT, a string
function, WRITE to a channel and READ from another, cycling over `variables`
numeric variables.

usage: gen.py STATEMENTS VARIABLES OUTDIR
writes OUTDIR/vorna.bas, bwbasic.bas, yabasic.yab, brandy.bbc and the input
file bench_in.txt that the READ statements take their numbers from."""
import os
import sys


def statements(n, v):
    """Yields (kind, a, b, c): the i-th statement's kind and variable numbers."""
    for i in range(n):
        a = i % v + 1
        b = (i * 7 + 3) % v + 1
        c = (i * 13 + 5) % v + 1
        yield i % 6, a, b, c


VORNA = {
    0: "LET V{a} = V{b} / 2 + 3",
    1: "IF V{a} > 5 THEN LET V{c} = 1 ELSE LET V{c} = 2",
    2: "PRINT V{a}",
    3: 'LET S$ = LEFT$("HELLO WORLD", 5)',
    4: "WRITE 1 , V{a}",
    5: "READ 2 , V{b}",
}
BWBASIC = {
    0: "LET V{a} = V{b} / 2 + 3",
    1: "IF V{a} > 5 THEN LET V{c} = 1 ELSE LET V{c} = 2",
    2: "PRINT V{a}",
    3: 'LET S$ = LEFT$("HELLO WORLD", 5)',
    4: "WRITE #1, V{a}",
    5: "INPUT #2, V{b}",
}
YABASIC = {
    0: "v{a} = v{b} / 2 + 3",
    1: "if v{a} > 5 then v{c} = 1 else v{c} = 2 endif",
    2: "print v{a}",
    3: 's$ = left$("HELLO WORLD", 5)',
    4: "print #1 v{a}",
    5: "input #2 v{b}",
}
BRANDY = {
    0: "V{a} = V{b} / 2 + 3",
    1: "IF V{a} > 5 THEN V{c} = 1 ELSE V{c} = 2",
    2: "PRINT V{a}",
    3: 'S$ = LEFT$("HELLO WORLD", 5)',
    4: "PRINT#F%, V{a}",
    5: "V{b} = VAL(GET$#G%)",
}


def write(path, head, table, tail, n, v, init, per_line=1):
    """per_line > 1 joins statements with ":" (brandy numbers at most 65279
    lines); an IF always ends its line, since it takes the rest of it."""
    with open(path, "w") as f:
        for line in head:
            f.write(line + "\n")
        for i in range(1, v + 1):
            f.write(init.format(i=i) + "\n")
        line = []
        for kind, a, b, c in statements(n, v):
            line.append(table[kind].format(a=a, b=b, c=c))
            if len(line) >= per_line or kind == 1:
                f.write(" : ".join(line) + "\n")
                line = []
        if line:
            f.write(" : ".join(line) + "\n")
        for line in tail:
            f.write(line + "\n")


def main():
    n, v, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "bench_in.txt"), "w") as f:
        for i in range(n // 6 + 16):
            f.write("%d\r\n" % (i % 9 + 1))
    write(os.path.join(out, "vorna.bas"),
          ['OPEN "bench_in.txt" FOR INPUT AS 2', 'OPEN "bench_out.txt" FOR OUTPUT AS 1'],
          VORNA, ["CLOSE 1", "CLOSE 2"], n, v, "LET V{i} = {i}")
    write(os.path.join(out, "bwbasic.bas"),
          ['OPEN "bench_in.txt" FOR INPUT AS #2', 'OPEN "bench_out.txt" FOR OUTPUT AS #1'],
          BWBASIC, ["CLOSE #1", "CLOSE #2", "END"], n, v, "LET V{i} = {i}")
    write(os.path.join(out, "yabasic.yab"),
          ['open #2, "bench_in.txt", "r"', 'open #1, "bench_out.txt", "w"'],
          YABASIC, ["close #1", "close #2"], n, v, "v{i} = {i}")
    write(os.path.join(out, "brandy.bbc"),
          ['G% = OPENIN("bench_in.txt")', 'F% = OPENOUT("bench_out.txt")'],
          BRANDY, ["CLOSE#F%", "CLOSE#G%", "QUIT"], n, v, "V{i} = {i}", per_line=4)


if __name__ == "__main__":
    main()
