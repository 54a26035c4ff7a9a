#!/usr/bin/env python3
"""vesk writes and prints the same bytes whatever the number of scan threads.

    run.py VESK --cases DIR [--jobs 1,2,8] [--workers N]
    run.py VESK --trees [--jobs 1,2,8,32] [--few] [--workers N] [--keep DIR]

--cases runs every end-to-end case under DIR (tests/cases) through
tests/run_case.sh --record, once for each job count, with --jobs=N the first
word of its command line, and compares the runs with each other: standard
output, standard error, status, every path of the tree the run leaves (type,
mode, link target, bytes) and what it leaves in the temporary directory. A case
may fail its own expectations (--jobs before its arguments changes what some
cases test); its runs must still agree.

--trees writes trees and runs vesk on each with every job count, under
DEPMODE classic, compiler and gcc, each with and without -x, and requires the
makefile, every other file of the project, standard output, standard error and
the status of the first job count from every other:

  - projects of the benchmark generator (bench/gen_project.py), one with CR LF;
  - random trees of the gcc differential generator (tests/differential/gen_tree.py)
    and of the replay model (tests/differential/replay.py);
  - spellings: one header reached as inc/common.h, INC/COMMON.H, ./inc/common.h,
    sub/../inc/common.h, Inc\\Common.h and <COMMON.H>, the first spelling differing
    from most, so that the header's name in HDRS and in each line is the one of
    the earliest source, whichever thread reaches it first;
  - redefined: symbols given with -D that sources #undef and #define again, and
    a header that flips one; the classic rules keep such changes for the later
    sources, so each line depends on every source before it;
  - fatal: includes that are not found, and a system header that cannot be read
    (mode 000) reached from a source in the middle: the run stops at that
    source with "can't read" whatever the job count, having printed the same
    messages before it. Run as nobody when the test runs as root (for whom the
    mode stops nothing); left out where neither stops the read.

--few writes fewer and smaller trees (for a slow build, such as one under a
thread sanitizer). A run whose standard error holds a sanitizer's report fails
whatever the other runs do.

Exit status: 0 when all runs agree, 1 otherwise.
"""

import argparse
import concurrent.futures
import difflib
import os
import pwd
import re
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
ROOT = os.path.dirname(TESTS)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(TESTS, "differential"))
import gen_tree  # noqa: E402
import replay  # noqa: E402

# A run that takes longer than this is taken for a hang.
TIMEOUT = 300
SANITIZER_REPORT = "Sanitizer"


# ---------------------------------------------------------------- snapshots

def snapshot(top):
    """Every path under top (top itself left out) with what is compared of it:
    the type and mode, and a file's bytes or a link's target."""
    entries = {}
    for directory, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(directory, name)
            info = os.lstat(path)
            mode = stat.S_IMODE(info.st_mode)
            if stat.S_ISLNK(info.st_mode):
                entries[os.path.relpath(path, top)] = ("link", mode, os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                entries[os.path.relpath(path, top)] = ("dir", mode, None)
            elif stat.S_ISREG(info.st_mode):
                if not mode & stat.S_IRUSR:
                    os.chmod(path, mode | stat.S_IRUSR)
                with open(path, "rb") as stream:
                    entries[os.path.relpath(path, top)] = ("file", mode, stream.read())
            else:
                entries[os.path.relpath(path, top)] = ("other", mode, None)
    return entries


def text_difference(first, second, what):
    """A short unified diff of two byte strings."""
    lines = list(difflib.unified_diff(first.decode("latin-1").splitlines(),
                                      second.decode("latin-1").splitlines(),
                                      what[0], what[1], lineterm="", n=1))
    shown = lines[:30] + (["... (%d more lines)" % (len(lines) - 30)] if len(lines) > 30 else [])
    return "".join("      " + line + "\n" for line in shown)


def differences(reference, other, names):
    """What differs between two records (dicts of name -> bytes, and "tree" ->
    a snapshot); an empty list when they agree."""
    found = []
    for key in sorted(key for key in reference if key != "tree"):
        if reference[key] != other[key]:
            found.append("    %s differs:\n%s" % (
                key, text_difference(reference[key], other[key], names)))
    first, second = reference["tree"], other["tree"]
    for path in sorted(set(first) | set(second)):
        if path not in second:
            found.append("    %s: only after %s" % (path, names[0]))
        elif path not in first:
            found.append("    %s: only after %s" % (path, names[1]))
        elif first[path] != second[path]:
            (kind1, mode1, bytes1), (kind2, mode2, bytes2) = first[path], second[path]
            if kind1 == kind2 == "file" and mode1 == mode2:
                found.append("    %s differs:\n%s" % (path, text_difference(bytes1, bytes2,
                                                                           names)))
            else:
                found.append("    %s: %s %o after %s, %s %o after %s" % (
                    path, kind1, mode1, names[0], kind2, mode2, names[1]))
    return found


def sanitizer_reports(record):
    return SANITIZER_REPORT.encode() in record["stderr"]


def compare_records(title, records, jobs):
    """Compares the record of each job count with the first's; returns a
    report, empty when they all agree."""
    lines = []
    for count, record in zip(jobs, records):
        if sanitizer_reports(record):
            lines.append("  --jobs=%d: a sanitizer reported:\n%s" % (
                count, record["stderr"].decode("latin-1")[:4000]))
    for count, record in zip(jobs[1:], records[1:]):
        found = differences(records[0], record, ("--jobs=%d" % jobs[0], "--jobs=%d" % count))
        if found:
            lines.append("  --jobs=%d differs from --jobs=%d:\n%s" % (
                count, jobs[0], "\n".join(found)))
    return "%s:\n%s" % (title, "\n".join(lines)) if lines else ""


# ---------------------------------------------------------------- cases

def record_case(vesk, case_dir, count, work):
    """Runs the case through run_case.sh --record; returns the record."""
    record = tempfile.mkdtemp(prefix="record.", dir=work)
    try:
        result = subprocess.run(
            ["bash", os.path.join(TESTS, "run_case.sh"), "--word", "--jobs=%d" % count,
             "--record", record, vesk, case_dir],
            capture_output=True, timeout=TIMEOUT, env=dict(os.environ, TMPDIR=work))
        if result.returncode != 0:
            raise RuntimeError("run_case.sh failed (%d): %s" % (
                result.returncode, (result.stdout + result.stderr).decode("latin-1")))
        entries = {}
        for key in ("status", "stdout", "stderr", "tmp", "listing"):
            with open(os.path.join(record, key), "rb") as stream:
                entries[key] = stream.read()
        entries["tmp"] = masked(entries["tmp"])
        entries["tree"] = snapshot(os.path.join(record, "tree"))
        return entries
    finally:
        shutil.rmtree(record, ignore_errors=True)


def check_case(vesk, case_dir, jobs, work):
    records = [record_case(vesk, case_dir, count, work) for count in jobs]
    return compare_records("case " + os.path.basename(case_dir), records, jobs)


def check_cases(vesk, cases, jobs, workers, work):
    names = sorted(name for name in os.listdir(cases)
                   if os.path.isdir(os.path.join(cases, name)))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        reports = list(pool.map(
            lambda name: check_case(vesk, os.path.join(cases, name), jobs, work), names))
    failed = [report for report in reports if report]
    for report in failed:
        print(report, flush=True)
    print("%d cases run with --jobs=%s: %d agree, %d differ"
          % (len(names), ",".join(map(str, jobs)), len(names) - len(failed), len(failed)))
    return 1 if failed else 0


# ---------------------------------------------------------------- trees

class Tree:
    """A project written once, run afresh from a copy for each run.

    project: the directory to copy (the runs' project directory is a copy in
    a directory of its own); environment: beside TMPDIR; arguments: after the
    words of the run; expect: a check of the first run (a function of this
    module, so that a tree goes to another process), which tells that the tree
    does what it is made for; user: the ids to run as, or None."""

    def __init__(self, name, project, environment, arguments=(), expect=None, user=None):
        self.name = name
        self.project = project
        self.environment = environment
        self.arguments = list(arguments)
        self.expect = expect
        self.user = user


def write(path, text, crlf=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\r\n" if crlf else "\n", encoding="latin-1") as stream:
        stream.write(text)


def succeeds(record):
    return record["status"] == b"0\n"


MAKEFILE = ("CFLAGS = %s\nSRCS =\nOBJS =\nHDRS =\nEXTHDRS =\n\n"
            "prog.exe: $(OBJS)\n\tlink $(OBJS)\n###\n")


def benchmark_tree(top, name, sources, seed, crlf):
    project = os.path.join(top, "project")
    command = [sys.executable, os.path.join(ROOT, "bench", "gen_project.py"),
               "--sources", str(sources), "--seed", str(seed), "--big-sys", "3000,600",
               project] + (["--crlf"] if crlf else [])
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return Tree(name, project, {"INCLUDE": project + "-sys"})


def differential_tree(top, seed):
    info, _ = gen_tree.generate(top, seed)
    environment = {"INCLUDE": ";".join(os.path.join(top, d) for d in info["sys_dirs"])}
    if info["depmode"]["where"] == "VESK":
        environment["VESK"] = "DEPMODE=" + info["depmode"]["value"]
    arguments = ["-r"] + ([info["command_define"]] if info.get("command_define") else [])
    return Tree("gen_tree seed %d" % seed, os.path.join(top, info["project"]), environment,
                arguments, expect=succeeds)


def replay_tree(top, seed):
    project = os.path.join(top, "project")
    os.makedirs(project)
    replay.write_tree(project, seed)
    return Tree("replay seed %d" % seed, project, {}, ["-r"])


SPELLINGS = ['"inc/common.h"', '"INC/COMMON.H"', '"./inc/common.h"', '"sub/../inc/common.h"',
             '"Inc\\Common.h"', "<COMMON.H>", '"inc/./common.h"']


def spellings_tree(top, sources):
    """One header under many spellings; the first source's spelling is rare."""
    project = os.path.join(top, "project")
    write(os.path.join(project, "Makefile"), MAKEFILE % "-Iinc")
    write(os.path.join(project, "inc", "common.h"),
          '#ifndef COMMON_H\n#define COMMON_H\n#include "../util.h"\n#include "Local.H"\n'
          "#include <stdio.h>\n#endif\n")
    write(os.path.join(project, "inc", "local.h"), "int local;\n")
    write(os.path.join(project, "util.h"), '#include "sub/../Util2.h"\n')
    write(os.path.join(project, "util2.h"), "int util2;\n")
    write(os.path.join(project, "sub", "keep.c"), '#include "../inc/COMMON.h"\n')
    for index in range(sources):
        spelling = SPELLINGS[4] if index == 0 else SPELLINGS[index % 4]
        second = SPELLINGS[(index * 7 + 3) % len(SPELLINGS)]
        write(os.path.join(project, "s%03d.c" % index),
              "#include %s\n#include %s\n#include \"UTIL.H\"\nint s%d;\n"
              % (spelling, second, index))
    write(os.path.join(top, "sys", "stdio.h"), "int io;\n")
    write(os.path.join(top, "sys", "Stdio.h"), "int other;\n")
    return Tree("spellings", project, {"INCLUDE": os.path.join(top, "sys")}, ["-r"],
                expect=succeeds)


def redefined_tree(top, sources):
    """Symbols given with -D (on the command line, in VESK and in CFLAGS) that
    sources and a header undefine and define again: the classic rules keep what
    a source does to the symbols of VESK and the command line for the later
    sources. Each change is written both as the classic rules read it
    (#undefine) and as a compiler does (#undef)."""
    project = os.path.join(top, "project")
    write(os.path.join(project, "Makefile"), MAKEFILE % "-DMAKEWIDE -Iinc")
    for name in ("wide", "thin", "notnarrow", "narrow2", "vesk", "novesk", "makewide"):
        write(os.path.join(project, "inc", name + ".h"), "int %s;\n" % name)
    write(os.path.join(project, "inc", "flip.h"),
          "#ifdef WIDE\n#undefine WIDE\n#undef WIDE\n#else\n#define WIDE\n#endif\n")

    def undefine(name):
        return ["#undefine " + name, "#undef " + name]
    for index in range(sources):
        lines = []
        if index % 50 == 17:
            lines += undefine("WIDE")
        if index % 50 == 33:
            lines.append("#define WIDE")
        if index % 70 == 5:
            lines += undefine("NARROW")
        if index % 70 == 40:
            lines += undefine("NARROW") + ["#define NARROW 2"]
        if index % 90 == 61:
            lines.append('#include "flip.h"')
        if index % 111 == 20:
            lines += undefine("FROMVESK")
        if index % 111 == 80:
            lines += undefine("MAKEWIDE")
        lines += ["#ifdef WIDE", '#include "wide.h"', "#else", '#include "thin.h"', "#endif",
                  "#ifndef NARROW", '#include "notnarrow.h"', "#endif",
                  "#if NARROW == 2", '#include "narrow2.h"', "#endif",
                  "#ifdef FROMVESK", '#include "vesk.h"', "#else", '#include "novesk.h"', "#endif",
                  "#ifdef MAKEWIDE", '#include "makewide.h"', "#endif"]
        write(os.path.join(project, "s%03d.c" % index), "\n".join(lines) + "\n")

    # -D words last: they make the arguments after them identifiers.
    return Tree("redefined", project, {"VESK": "-DFROMVESK"}, ["-r", "-DWIDE", "-DNARROW=1"],
                expect=depends_on_earlier_sources)


def depends_on_earlier_sources(record):
    """Some lines of the classic rules show a source's change to a kept
    symbol, others not."""
    makefile = record["tree"]["Makefile"][2]
    return (succeeds(record) and b"wide.h" in makefile and b"thin.h" in makefile and
            b"novesk.h" in makefile)


def nobody():
    try:
        entry = pwd.getpwnam("nobody")
    except KeyError:
        return None
    return entry.pw_uid, entry.pw_gid


def fatal_tree(top, sources):
    """Missing includes around a source that reaches an unreadable header."""
    user = None
    if os.geteuid() == 0:
        user = nobody()
        if user is None:
            return None
    project = os.path.join(top, "project")
    sys_dir = os.path.join(top, "sys")
    write(os.path.join(project, "Makefile"), MAKEFILE % "-Iinc")
    write(os.path.join(project, "inc", "common.h"), "#include <stdio.h>\nint common;\n")
    write(os.path.join(sys_dir, "stdio.h"), "int io;\n")
    write(os.path.join(sys_dir, "locked.h"), "int locked;\n")
    os.chmod(os.path.join(sys_dir, "locked.h"), 0)
    if user is None and os.access(os.path.join(sys_dir, "locked.h"), os.R_OK):
        return None
    for index in range(sources):
        lines = ['#include "common.h"']
        if index % 9 == 4:
            lines.append('#include "gone%d.h"' % index)
        if index % 13 == 6:
            lines.append("#include <absent%d.h>" % index)
        if index == sources // 2:
            lines.append("#include <locked.h>")
        write(os.path.join(project, "s%03d.c" % index), "\n".join(lines) + "\n")

    return Tree("fatal", project, {"INCLUDE": sys_dir}, ["-r"], expect=stops_unable_to_read,
                user=user)


def stops_unable_to_read(record):
    return (record["status"] == b"8\n" and b"can't read" in record["stdout"] and
            b"gone4.h" in record["stdout"])


def make_trees(work, few):
    trees = []

    def place(name):
        top = os.path.join(work, "trees", name)
        os.makedirs(top)
        return top
    benchmarks = [(1, 200, False), (2, 300, True)] if few else \
        [(1, 200, False), (2, 300, True), (3, 400, False), (4, 250, False)]
    for seed, sources, crlf in benchmarks:
        name = "gen_project seed %d, %d sources%s" % (seed, sources, ", CR LF" if crlf else "")
        trees.append(benchmark_tree(place("bench-%d" % seed), name, sources, seed, crlf))
    for seed in range(1, 4 if few else 13):
        trees.append(differential_tree(place("gen-%d" % seed), seed))
    for seed in range(1, 2 if few else 5):
        trees.append(replay_tree(place("replay-%d" % seed), seed))
    sources = 120 if few else 300
    trees.append(spellings_tree(place("spellings"), sources))
    trees.append(redefined_tree(place("redefined"), sources))
    fatal = fatal_tree(place("fatal"), sources)
    if fatal:
        trees.append(fatal)
    else:
        print("the unreadable header is readable here (root without a user nobody): "
              "the fatal tree is left out")
    return trees


def hand_over(path, user):
    for directory, dirs, files in os.walk(path):
        for name in [directory] + [os.path.join(directory, n) for n in dirs + files]:
            os.lchown(name, *user)


def masked(listing):
    """A listing of the temporary directory with each run of hexadecimal digits
    in a name masked: a work file's name holds the process id and a random
    part, which may hold no decimal digit at all."""
    return re.sub(rb"(?m)^[^\t\n]+",
                  lambda name: re.sub(rb"[0-9a-f]+", b"#", name.group()), listing)


def tmp_listing(directory):
    """The paths in the directory with their sizes, as run_case.sh lists them."""
    return masked("".join("./%s\tf\t%d\n" % (name, os.lstat(os.path.join(directory, name)).st_size)
                          for name in sorted(os.listdir(directory))).encode())


def sanitizer_options():
    """The sanitizers' settings of this test's environment (TSAN_OPTIONS and
    the like), which the runs keep."""
    return {name: value for name, value in os.environ.items() if name.endswith("SAN_OPTIONS")}


def run_tree(vesk, tree, place, arguments):
    """One run in a fresh copy of the tree's project; returns its record."""
    shutil.rmtree(place, ignore_errors=True)
    os.makedirs(place)
    project = os.path.join(place, "project")
    tmp = os.path.join(place, "tmp")
    shutil.copytree(tree.project, project, symlinks=True)
    os.makedirs(tmp)
    extra = {}
    if tree.user:
        hand_over(place, tree.user)
        extra = {"user": tree.user[0], "group": tree.user[1], "extra_groups": []}
    try:
        # A -D word of the tree's makes the later arguments identifiers: the
        # words of the run go first.
        result = subprocess.run([vesk] + arguments + tree.arguments, cwd=project,
                                capture_output=True, timeout=TIMEOUT,
                                env=dict(sanitizer_options(), **tree.environment, TMPDIR=tmp),
                                **extra)
        status = b"%d\n" % result.returncode
        stdout, stderr = result.stdout, result.stderr
    except subprocess.TimeoutExpired:
        status, stdout, stderr = b"hung\n", b"", b""
    record = {"status": status, "stdout": stdout, "stderr": stderr,
              "tmp": tmp_listing(tmp),
              "tree": snapshot(project)}
    shutil.rmtree(place, ignore_errors=True)
    return record


def check_variant(vesk, tree, depmode, trace, jobs, place):
    # The run's place stays one path, so that absolute names in the output
    # (the system directories' headers) agree.
    arguments = ["DEPMODE=" + depmode] + (["-x"] if trace else [])
    records = [run_tree(vesk, tree, place, ["--jobs=%d" % count] + arguments)
               for count in jobs]
    title = "%s, DEPMODE=%s%s" % (tree.name, depmode, ", -x" if trace else "")
    report = compare_records(title, records, jobs)
    if tree.expect and not tree.expect(records[0]):
        report += "%s:\n  --jobs=%d does not do what the tree is made for (status %s):\n%s" % (
            title, jobs[0], records[0]["status"].decode().strip(),
            records[0]["stdout"].decode("latin-1")[-2000:])
    return report


def check_trees(vesk, jobs, workers, work, few):
    os.chmod(work, 0o755)  # the unprivileged runs pass through it
    trees = make_trees(work, few)
    # The binary may stand where the unprivileged runs cannot reach it (a
    # clone in a private temporary directory): they run a copy in work.
    reachable = vesk
    if any(tree.user for tree in trees):
        reachable = os.path.join(work, "vesk")
        shutil.copy2(vesk, reachable)
        os.chmod(reachable, 0o755)
    variants = [(tree, depmode, trace) for tree in trees
                for depmode in ("classic", "compiler", "gcc") for trace in (False, True)]
    # Processes: copying and comparing the trees is Python's own work.
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        futures = [pool.submit(check_variant, reachable if tree.user else vesk, tree, depmode,
                               trace, jobs,
                               os.path.join(work, "runs", str(index)))
                   for index, (tree, depmode, trace) in enumerate(variants)]
        reports = [future.result() for future in futures]
    failed = [report for report in reports if report]
    for report in failed:
        print(report, flush=True)
    print("%d trees, %d runs of each with --jobs=%s: %d agree, %d differ"
          % (len(trees), len(variants) // len(trees), ",".join(map(str, jobs)),
             len(variants) - len(failed), len(failed)))
    return 1 if failed else 0


# ---------------------------------------------------------------- main

def job_counts(text):
    counts = [int(word) for word in text.split(",")]
    if len(counts) < 2 or min(counts) < 1:
        raise argparse.ArgumentTypeError("two job counts or more, each at least 1")
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("vesk", help="the vesk binary")
    parser.add_argument("--cases", help="run the end-to-end cases of this directory")
    parser.add_argument("--trees", action="store_true", help="run the generated trees")
    parser.add_argument("--jobs", type=job_counts,
                        help="the job counts, the first the reference (default 1,2,8 for the "
                             "cases, 1,2,8,32 for the trees)")
    parser.add_argument("--few", action="store_true", help="fewer and smaller trees")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="runs at once (default: the processors)")
    parser.add_argument("--keep", help="directory for the work (default: a new one in TMPDIR, "
                                       "removed afterwards)")
    args = parser.parse_args()
    if bool(args.cases) == args.trees:
        parser.error("give --cases DIR or --trees")

    vesk = os.path.abspath(args.vesk)
    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="vesk-jobs.")
    os.makedirs(work, exist_ok=True)
    try:
        if args.cases:
            return check_cases(vesk, os.path.abspath(args.cases), args.jobs or [1, 2, 8],
                               args.workers, work)
        return check_trees(vesk, args.jobs or [1, 2, 8, 32], args.workers, work, args.few)
    finally:
        if not args.keep:
            subprocess.run(["chmod", "-R", "u+rwX", work])
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
