#!/usr/bin/env python3
"""Times vesk on makefiles with many macro definitions.

Each makefile holds N definitions (every tenth line redefines an earlier name,
and each value refers to the name defined before it) between a few ordinary
lines, in a project of a few C sources whose include directory is given by a
reference, $(INC). vesk runs with two definitions of its own on the command
line. The same makefile with every one of the N definitions turned into a
comment line is timed beside it: the copy pass, the rewrite pass and the
dependency scan do the same work on both, so the ratio shows what the macro
tables cost. Targets: N = 100,000 takes at most 15 times as long as
N = 10,000, and at most 3 times as long as its comment twin.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from vesk_build import vesk_binary

REPO = Path(__file__).resolve().parent.parent
SOURCES = 20
HEADERS = 10
COUNTS = "10000,50000,100000"


def fail(message):
    print("macro_tables: " + message, file=sys.stderr)
    sys.exit(2)


def definition_lines(count, commented):
    lines = []
    for number in range(count):
        # Every tenth line redefines a name met earlier; the copy pass keeps
        # the first definition, so these are lookups that find an entry.
        name = number // 2 if number % 10 == 9 else number
        line = f"DEF_{name:06d} = value_{number} $(DEF_{max(name - 1, 0):06d})"
        lines.append("# " + line if commented else line)
    return lines


def make_tree(root, count, commented):
    if root.exists():
        shutil.rmtree(root)
    (root / "inc").mkdir(parents=True)
    (root / "tmp").mkdir()
    for header in range(HEADERS):
        (root / "inc" / f"h{header}.h").write_text(f"#define H{header} {header}\n")
    for source in range(SOURCES):
        includes = "".join(f'#include "h{(source + k) % HEADERS}.h"\n' for k in range(3))
        (root / f"s{source:02d}.c").write_text(includes + f"int f{source}(void) {{ return 0; }}\n")
    lines = ["INC = inc", "CFLAGS = -O -I$(INC)", "PROGRAM = bench"]
    lines += definition_lines(count, commented)
    lines += ["SRCS =", "OBJS =", "HDRS =", "EXTHDRS =",
              "$(PROGRAM): $(OBJS)", "\t$(CC) -o $@ $(OBJS)", "###"]
    (root / "Makefile").write_text("\n".join(lines) + "\n")


def run_once(vesk, root):
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMP": str(root / "tmp")}
    command = [str(vesk), "-c", "LDFLAGS=-s", "DEST=/usr/local/bin"]
    start = time.perf_counter()
    result = subprocess.run(command, cwd=root, env=environment, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        fail(f"vesk failed in {root} (status {result.returncode}):\n{result.stdout}")
    return elapsed


def median_time(vesk, root, runs):
    # The first run rewrites the makefile into its steady form; the timed runs
    # all start from that.
    run_once(vesk, root)
    return statistics.median(run_once(vesk, root) for _ in range(runs))


def check_output(root, count):
    text = (root / "Makefile").read_text()
    if "s00.obj: $(INC)/h0.h $(INC)/h1.h $(INC)/h2.h" not in text:
        fail(f"{root}/Makefile lacks the dependency line of s00.c")
    definitions = sum(1 for line in text.splitlines() if line.startswith("DEF_"))
    if definitions != count:
        fail(f"{root}/Makefile holds {definitions} definition lines, not {count}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vesk", help="vesk binary (default: build one in build-bench/)")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "vesk-macro-bench"),
                        help="directory for the generated trees (default: %(default)s)")
    parser.add_argument("--runs", type=int, default=5, help="timed runs per makefile")
    parser.add_argument("--counts", default=COUNTS,
                        help="numbers of definitions (default: %(default)s)")
    args = parser.parse_args()
    counts = [int(count) for count in args.counts.split(",") if count]
    vesk = vesk_binary(args.vesk, fail)
    work = Path(args.work).resolve()

    print("| definitions | makefile lines | vesk | comments instead | ratio |")
    print("|---|---|---|---|---|")
    times = {}
    for count in counts:
        row = []
        for commented in (False, True):
            root = work / f"{count}{'-comments' if commented else ''}"
            make_tree(root, count, commented)
            row.append(median_time(vesk, root, args.runs))
            check_output(root, 0 if commented else count)
        times[count] = row
        lines = count + 10
        print(f"| {count:,} | {lines:,} | {row[0] * 1000:.0f} ms | {row[1] * 1000:.0f} ms "
              f"| {row[0] / row[1]:.2f} |", flush=True)

    shutil.rmtree(work)
    if 10000 not in times or 100000 not in times:
        return 0
    growth = times[100000][0] / times[10000][0]
    against_comments = times[100000][0] / times[100000][1]
    verdicts = [(f"100,000 definitions take {growth:.1f} x the time of 10,000 (at most 15)",
                 growth <= 15),
                (f"100,000 definitions take {against_comments:.2f} x the time of comment lines "
                 "(at most 3)", against_comments <= 3)]
    print()
    for text, met in verdicts:
        print(f"- [{'met' if met else 'missed'}] {text}")
    return 0 if all(met for _, met in verdicts) else 1


if __name__ == "__main__":
    sys.exit(main())
