#!/usr/bin/env python3
"""Differential test of vesk's compiler rules against gcc on random C trees.

    run.py VESK [COUNT [SEED]] [--jobs N] [--work DIR] [--without FEATURE,...]

Writes COUNT trees with gen_tree.py (seeds SEED, SEED+1, ...), and for each runs
vesk -r in the project directory with DEPMODE=compiler or DEPMODE=gcc (given on the
command line, in the makefile or in VESK, as the tree says), sometimes with -x,
sometimes a -D word last on its command line, and only INCLUDE, TMPDIR and VESK in
its environment, and

    gcc -M -std=gnu17 -nostdinc -undef -x c <the directory options of CFLAGS>
        <the command line's -D> <the other options of CFLAGS, as gcc spells them>
        <-isystem and each INCLUDE dir> <every source>

and compares the headers of every source: vesk's dependency line against gcc's
rule without the source itself, both in lower case, relative to the project
directory, with '/' between directories and "." and "dir/.." taken out. gcc gets
the INCLUDE directories as -isystem, after the CFLAGS ones (-M lists the headers
of system directories too, as vesk's dependency lines do). A header that vesk names twice
in one line (two spellings of one file, such as ./x.h and x.h) is a difference
too, and so is a header named twice in HDRS and EXTHDRS together, or one that the
two lists hold and no line names, or the other way round. Under -x, the trace
lines (blank, indented or a source's name) are no message. -M rather than -MM -MG: -MM
passes over a missing <...> header in silence, and with -M a missing header stops
gcc with an error, which shows a fault of the generator rather than a difference.

A tree where they differ, where vesk prints anything or fails, or where gcc
reports an error, is kept and reported with its seed and both header sets; the
others are deleted. Exit status: 0 when every tree agrees, 1 otherwise, 77 when
gcc is not installed or VESK does not know DEPMODE at all.
"""

import argparse
import concurrent.futures
import json
import os
import posixpath
import shutil
import subprocess
import sys
import tempfile

# A run that takes longer than this is taken for a hang.
TIMEOUT = 120

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import gen_tree  # noqa: E402


def normalized(path, project):
    """A header name as both tools' outputs are compared."""
    path = path.replace("\\", "/").lower()
    full = posixpath.normpath(posixpath.join(project.lower(), path))
    return posixpath.relpath(full, project.lower())


def gcc_headers(top, info):
    project = os.path.join(top, info["project"])
    command = (["gcc", "-M", "-std=gnu17", "-nostdinc", "-undef", "-x", "c"] +
               [word for _, words in info["dir_options"] for word in words] +
               ([info["command_define"]] if info.get("command_define") else []) +
               [word for _, words in info["options"] for word in words] +
               [word for d in info["sys_dirs"] for word in ["-isystem", os.path.join(top, d)]] +
               info["sources"])
    try:
        result = subprocess.run(command, cwd=project, capture_output=True, text=True,
                                timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, "gcc took more than %d seconds" % TIMEOUT
    if result.returncode != 0 or result.stderr:
        return None, "gcc failed (%d):\n%s" % (result.returncode, result.stderr)
    headers = {}
    for rule in result.stdout.replace("\\\n", " ").splitlines():
        target, _, deps = rule.partition(":")
        names = deps.split()
        if not names:
            continue
        source = posixpath.normpath(names[0])
        headers[source] = {normalized(name, project) for name in names[1:]}
    return headers, None


def vesk_environment(top, info, work):
    environment = {"INCLUDE": ";".join(os.path.join(top, d) for d in info["sys_dirs"]),
                   "TMPDIR": work}
    if info["depmode"]["where"] == "VESK":
        environment["VESK"] = "DEPMODE=" + info["depmode"]["value"]
    return environment


def vesk_headers(vesk, top, info, work, depmode=None):
    project = os.path.join(top, info["project"])
    arguments = [vesk, "-r"] + (["-x"] if info.get("trace") else [])
    if depmode:
        arguments.append("DEPMODE=" + depmode)
    elif info["depmode"]["where"] == "command line":
        arguments.append("DEPMODE=" + info["depmode"]["value"])
    if info.get("command_define"):
        arguments.append(info["command_define"])
    try:
        result = subprocess.run(arguments, cwd=project, capture_output=True, text=True,
                                env=vesk_environment(top, info, work), timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, "", "vesk took more than %d seconds\n" % TIMEOUT
    if result.returncode != 0 or result.stderr:
        return None, result.stdout, "vesk failed (%d):\n%s%s" % (
            result.returncode, result.stdout, result.stderr)
    with open(os.path.join(project, "Makefile"), encoding="latin-1") as makefile:
        text = makefile.read()
    head, _, section = text.partition("\n###\n")
    headers = {source: [] for source in info["sources"]}
    for line in section.splitlines():
        target, _, deps = line.partition(":")
        source = target.strip()
        if source.endswith(".obj"):
            source = source[:-4] + ".c"
        headers[source] = [normalized(dep, project) for dep in deps.split()]
    lists = []
    for line in head.replace("\\\n", " ").splitlines():
        name, _, value = line.partition("=")
        if name.strip() in ("HDRS", "EXTHDRS"):
            lists += [normalized(dep, project) for dep in value.split()]
    messages = result.stdout
    if info.get("trace"):
        sources = {posixpath.normpath(source) for source in info["sources"]}
        messages = "".join(line + "\n" for line in messages.splitlines()
                           if line and not line.startswith(" ") and
                           posixpath.normpath(line.replace("\\", "/")) not in sources)
    return (headers, lists), messages, None


def compare_tree(vesk, top, info, work, depmode=None):
    """Runs both tools on a written tree; returns (verdict, report), the
    verdict one of same, differ, vesk (failed) and gcc (failed)."""
    seed = info["seed"]
    expected, gcc_fault = gcc_headers(top, info)
    if gcc_fault:
        return "gcc", "seed %d: %s\n  tree kept in %s" % (seed, gcc_fault, top)
    named, messages, vesk_fault = vesk_headers(vesk, top, info, work, depmode)
    if vesk_fault:
        return "vesk", "seed %d: %s  tree kept in %s" % (seed, vesk_fault, top)
    found, lists = named
    lines = []
    for source in info["sources"]:
        want, got = expected.get(source, set()), set(found.get(source, []))
        if want != got:
            lines.append("  %s:\n    only vesk: %s\n    only gcc:  %s\n    gcc:  %s\n    vesk: %s"
                         % (source, sorted(got - want), sorted(want - got), sorted(want),
                            sorted(got)))
        if len(got) != len(found.get(source, [])):
            lines.append("  %s: vesk names a header twice: %s" % (source, found[source]))
    in_lines = set().union(*found.values())
    if len(set(lists)) != len(lists) or set(lists) != in_lines:
        lines.append("  HDRS and EXTHDRS name a header twice, or not as the lines do:\n"
                     "    lists: %s\n    lines: %s" % (sorted(lists), sorted(in_lines)))
    if messages:
        lines.append("  vesk printed:\n" + "".join("    " + m + "\n"
                                                   for m in messages.splitlines()))
    if lines:
        return "differ", "seed %d: the header sets differ; tree kept in %s\n%s" % (
            seed, top, "\n".join(lines))
    return "same", ""


def check_tree(vesk, work, seed, features, depmode):
    """Generates and compares one tree; returns (seed, verdict, report)."""
    top = os.path.join(work, "tree-%d" % seed)
    shutil.rmtree(top, ignore_errors=True)
    info, _ = gen_tree.generate(top, seed, features)
    verdict, report = compare_tree(vesk, top, info, work, depmode)
    if verdict == "same":
        shutil.rmtree(top)
    return seed, verdict, report


def knows_depmode(vesk, work):
    """False for a vesk that takes DEPMODE for a macro like any other."""
    probe = tempfile.mkdtemp(prefix="probe.", dir=work)
    try:
        with open(os.path.join(probe, "Makefile"), "w") as makefile:
            makefile.write("###\n")
        result = subprocess.run([vesk, "DEPMODE=neither"], cwd=probe, capture_output=True,
                                text=True, env={"TMPDIR": work})
        return result.returncode != 0 and "DEPMODE" in result.stdout
    finally:
        shutil.rmtree(probe, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("vesk", help="the vesk binary")
    parser.add_argument("count", nargs="?", type=int, default=150, help="trees (default 150)")
    parser.add_argument("seed", nargs="?", type=int, default=1, help="first seed (default 1)")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--work", help="directory for the trees (default: a new one in TMPDIR)")
    parser.add_argument("--without", type=gen_tree.features_without,
                        default=set(gen_tree.FEATURES),
                        help="features to leave out: " + ", ".join(gen_tree.FEATURES))
    parser.add_argument("--depmode", help="give vesk this DEPMODE instead (classic shows "
                                          "what the test tells apart)")
    parser.add_argument("--quiet", action="store_true", help="print only the summary")
    args = parser.parse_args()

    if shutil.which("gcc") is None:
        print("gcc is not installed: skipped")
        return 77
    vesk = os.path.abspath(args.vesk)
    work = os.path.abspath(args.work) if args.work else \
        tempfile.mkdtemp(prefix="vesk-difftest.")
    os.makedirs(work, exist_ok=True)
    if not args.depmode and not knows_depmode(vesk, work):
        print("%s does not know DEPMODE: skipped" % vesk)
        return 77

    verdicts = {"same": 0, "differ": 0, "vesk": 0, "gcc": 0}
    seeds = range(args.seed, args.seed + args.count)
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(check_tree, vesk, work, seed, args.without, args.depmode)
                   for seed in seeds]
        for future in futures:
            seed, verdict, report = future.result()
            verdicts[verdict] += 1
            if report and not args.quiet:
                print(report, flush=True)
    failed = args.count - verdicts["same"]
    print("%d trees (seeds %d to %d): %d agree, %d differ, %d where vesk failed or printed "
          "a message, %d where gcc failed (a fault of the generator)"
          % (args.count, args.seed, args.seed + args.count - 1, verdicts["same"],
             verdicts["differ"], verdicts["vesk"], verdicts["gcc"]))
    if failed:
        print("kept trees are in " + work + "; gen_tree.py --seed N DIR writes one again")
    elif not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
