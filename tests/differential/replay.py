#!/usr/bin/env python3
"""Model test of the compiler rules' replay skip: random trees, vesk with its
caches against vesk -x, which replays every file at every reach.

    replay.py VESK [COUNT [SEED]] [--keep DIR]

A file reached again with the macros as they were at an earlier replay that
changed and printed nothing is passed over; -x (the trace) turns that off. Each
tree is made to reach headers again and again under macros that change and
change back: headers that #undef and #define a shared name to the value it had,
that define it to another value, that include others only while a name has a
value, guards, #pragma once, and computed includes named by macros. Both runs
must write the same makefile and print the same messages (the trace lines
aside). Exit status: 0 when every tree agrees, 1 otherwise.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

NAMES = ["MODE", "LEVEL", "FLAG", "SIZE"]
VALUES = ["0", "1", "2"]


def header_text(rng, index, count):
    """A header that changes shared names, maybe back, and includes others."""
    lines = []
    if rng.random() < 0.3:
        lines += ["#ifndef H%d_SEEN" % index, "#define H%d_SEEN" % index]
    elif rng.random() < 0.2:
        lines.append("#pragma once")
    for _ in range(rng.randint(1, 6)):
        r = rng.random()
        name = rng.choice(NAMES)
        value = rng.choice(VALUES)
        other = "h%d.h" % rng.randrange(count)
        if r < 0.2:
            # The same value again: the macros come back to what they were.
            lines += ["#ifdef %s" % name, "#undef %s" % name, "#define %s %s" % (name, value),
                      "#endif"]
        elif r < 0.35:
            lines += ["#undef %s" % name, "#define %s %s" % (name, value)]
        elif r < 0.45:
            lines.append("#undef %s" % name)
        elif r < 0.7:
            lines += ["#if defined(%s) && %s == %s" % (name, name, value),
                      '#include "%s"' % other, "#endif"]
        elif r < 0.8:
            lines += ["#define PICKED \"%s\"" % other, "#include PICKED", "#undef PICKED"]
        elif r < 0.9:
            lines += ["#ifndef %s" % name, '#include "%s"' % other, "#endif"]
        else:
            lines.append('#include "%s"' % other)
    if lines and lines[0].startswith("#ifndef H"):
        lines.append("#endif")
    return "\n".join(lines) + "\n"


def write_tree(directory, seed):
    rng = random.Random(seed)
    headers = rng.randint(3, 12)
    sources = rng.randint(1, 4)
    for index in range(headers):
        with open(os.path.join(directory, "h%d.h" % index), "w") as out:
            out.write(header_text(rng, index, headers))
    names = []
    for index in range(sources):
        name = "s%d.c" % index
        names.append(name)
        lines = []
        for _ in range(rng.randint(2, 10)):
            if rng.random() < 0.3:
                lines.append("#define %s %s" % (rng.choice(NAMES), rng.choice(VALUES)))
            else:
                lines.append('#include "h%d.h"' % rng.randrange(headers))
        with open(os.path.join(directory, name), "w") as out:
            out.write("\n".join(lines) + "\n")
    with open(os.path.join(directory, "makefile"), "w") as out:
        out.write("DEPMODE = compiler\nSRCS = %s\n" % " ".join(names))


def run(vesk, directory, trace):
    work = tempfile.mkdtemp(prefix="run-", dir=directory)
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if os.path.isfile(path):
            shutil.copy(path, work)
    arguments = [vesk, "-r"] + (["-x"] if trace else [])
    result = subprocess.run(arguments, cwd=work, capture_output=True, text=True,
                            env={"TMPDIR": work}, timeout=60)
    with open(os.path.join(work, "makefile"), encoding="latin-1") as makefile:
        text = makefile.read()
    messages = [line for line in result.stdout.splitlines() if line.startswith("vesk:")]
    shutil.rmtree(work)
    return result.returncode, text, messages, result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("vesk")
    parser.add_argument("count", nargs="?", type=int, default=200)
    parser.add_argument("seed", nargs="?", type=int, default=1)
    parser.add_argument("--keep", help="directory to keep the trees that differ in")
    args = parser.parse_args()
    vesk = os.path.abspath(args.vesk)
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        for seed in range(args.seed, args.seed + args.count):
            directory = os.path.join(scratch, str(seed))
            os.mkdir(directory)
            write_tree(directory, seed)
            cached, traced = run(vesk, directory, False), run(vesk, directory, True)
            if cached != traced:
                failures += 1
                kept = ""
                if args.keep:
                    kept = os.path.join(args.keep, str(seed))
                    shutil.copytree(directory, kept)
                print("seed %d: the runs differ %s\n  cached: %r\n  traced: %r"
                      % (seed, kept, cached, traced))
            shutil.rmtree(directory)
    print("%d trees: %d agree, %d differ" % (args.count, args.count - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
