#!/usr/bin/env python3
"""Times vesk's dependency scan against makedepend, gcc -M, clang-scan-deps and the floor.

Generates C projects with bench/gen_project.py at three sizes and, on each tree in
one run, times side by side: vesk with its classic rules and with
DEPMODE=compiler, each on all processors (--jobs=N) and on one thread
(--jobs=1); makedepend with the same include directories and -D;
gcc -M -nostdinc with the same directories over the same sources;
clang-scan-deps over a compilation database made for the tree, on all
processors and on one thread; and two floors, every file of the tree read once
by bench/read_floor.cc (on one thread and on all processors) and by cat to
/dev/null. Reports hyperfine medians, the ratios of vesk to the others and to
the floors, peak resident memory (GNU time) and the growth of each time
against the growth of the bytes from one tree to the next, checks that both
rule sets found the same headers for every source as makedepend and
clang-scan-deps (and the compiler rules and gcc -MM -undef on the medium
tree) and wrote the same makefile on one thread as on N, and times vesk
against the number of sources. With --quick only clang-scan-deps on N
threads is timed of the peers.
"""

import argparse
import glob
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

from vesk_build import vesk_binary

REPO = Path(__file__).resolve().parent.parent

SIZES = {
    "small": ["--sources", "100", "--headers", "40", "--sys-headers", "10", "--big-sys", "2000"],
    "medium": ["--sources", "1000", "--headers", "300", "--sys-headers", "20",
               "--big-sys", "8000,2000"],
    "large": ["--sources", "4000", "--headers", "1000", "--sys-headers", "30",
              "--big-sys", "20000,5000,2000"],
    # Not among the default sizes: about 300 MB, for runs that ask for it.
    "huge": ["--sources", "40000", "--headers", "4000", "--sys-headers", "30",
             "--big-sys", "20000,5000,2000"],
}
DEFAULT_SIZES = "small,medium,large"
# gcc -M takes minutes on these; they time it only with --gcc-large.
GCC_SLOW_SIZES = {"large", "huge"}
SCALING_SOURCES = [500, 1000, 2000, 4000]
SCALING_FIXED = ["--headers", "1000", "--sys-headers", "30", "--big-sys", "20000,5000,2000"]
SEED = ["--seed", "1"]

# tool -> Debian package
TOOLS = {"hyperfine": "hyperfine", "makedepend": "xutils-dev", "/usr/bin/time": "time",
         "gcc": "gcc", "c++": "g++", "clang-scan-deps": "clang-tools"}
READER_SOURCE = REPO / "bench" / "read_floor.cc"

# makedepend takes at most 2048 sources, and fails once a run has met more
# files than that (sources and headers together): it runs on batches, halved
# on a tree where a batch meets too many files.
MAKEDEPEND_BATCH = 1000
MAKEDEPEND_FULL = "out of space"
ROUNDS = 3


def fail(message):
    print("run_bench: " + message, file=sys.stderr)
    sys.exit(2)


def clang_scan_deps():
    """clang-scan-deps, or the newest clang-scan-deps-NN on PATH (Debian's
    versioned packages install only those), or None."""
    plain = shutil.which("clang-scan-deps")
    if plain:
        return plain
    versioned = {}
    for directory in os.environ.get("PATH", "").split(os.pathsep):
        for path in glob.glob(os.path.join(directory or ".", "clang-scan-deps-*")):
            match = re.fullmatch(r"clang-scan-deps-(\d+)", os.path.basename(path))
            if match and os.access(path, os.X_OK):
                versioned.setdefault(int(match.group(1)), path)
    return versioned[max(versioned)] if versioned else None


def have(tool):
    if tool == "clang-scan-deps":
        return clang_scan_deps() is not None
    return os.access(tool, os.X_OK) if tool.startswith("/") else shutil.which(tool) is not None


def ensure_tools():
    missing = sorted({package for tool, package in TOOLS.items() if not have(tool)})
    if not missing:
        return
    if os.geteuid() != 0:
        fail("missing Debian packages: " + " ".join(missing) +
             " (run as root to install them, or: apt-get install " + " ".join(missing) + ")")
    print("installing " + " ".join(missing), flush=True)
    subprocess.run(["apt-get", "update"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["apt-get", "install", "-y"] + missing, check=True, stdout=subprocess.DEVNULL)


def reader_binary(work):
    """bench/read_floor.cc built in the work directory, again when the source
    is newer than the binary."""
    binary = work / "read_floor"
    if not binary.exists() or binary.stat().st_mtime < READER_SOURCE.stat().st_mtime:
        subprocess.run(["c++", "-std=c++20", "-O2", "-pthread", "-Wall", "-Wextra", "-Werror",
                        "-o", str(binary),
                        str(READER_SOURCE)], check=True)
    return binary


def generator_path():
    path = Path(os.environ.get("VESK_GEN_PROJECT", REPO / "bench" / "gen_project.py"))
    if not path.is_file():
        fail(f"no generator at {path} (VESK_GEN_PROJECT names another)")
    return path


class Tree:
    """A generated project: its directory, system directory and flags."""

    def __init__(self, work, name, arguments, generator):
        self.name = name
        project = work / name
        shutil.rmtree(project, ignore_errors=True)
        shutil.rmtree(work / (name + "-sys"), ignore_errors=True)
        output = subprocess.run([sys.executable, str(generator)] + arguments + [str(project)],
                                check=True, capture_output=True, text=True).stdout
        values = {}
        for line in output.splitlines():
            key, _, value = line.partition("=")
            values[key] = " ".join(shlex.split(value))
        self.project = Path(values["PROJECT"])
        self.include = values["INCLUDE"]
        self.cppflags = values["CPPFLAGS"]
        self.sources = int(values["SOURCES"])
        # The makefile as generated, for runs that must start from the same one.
        self.makefile = self.project / "Makefile"
        self.makefile_as_generated = self.makefile.read_bytes()
        self.makedepend_batch = MAKEDEPEND_BATCH
        # Every file of the tree as generated, for the floor.
        self.file_list = work / (name + ".files")
        files = [str(path) for top in (self.project, Path(self.include))
                 for path in sorted(top.rglob("*")) if path.is_file()]
        self.file_list.write_bytes(b"\0".join(os.fsencode(path) for path in files))
        self.file_count = len(files)
        self.byte_count = sum(os.path.getsize(path) for path in files)
        # One entry per C source, compiled with the tree's flags, for
        # clang-scan-deps.
        self.compile_commands = work / (name + ".compile_commands.json")
        self.compile_commands.write_text(json.dumps([
            {"directory": str(self.project), "file": path.name,
             "arguments": ["clang", "-c", path.name, "-o", path.stem + ".o"] +
             shlex.split(self.cppflags) + ["-nostdinc", "-isystem", self.include]}
            for path in sorted(self.project.glob("*.c"))], indent=1) + "\n")

    def check_reader(self, reader):
        """Fails unless the floor reads every file of the tree, every byte."""
        output = subprocess.run([str(reader), str(self.file_list)], check=True,
                                capture_output=True, text=True).stdout.split()
        if output != [str(self.file_count), str(self.byte_count)]:
            fail(f"{reader} read {' '.join(output)} (files, bytes) of {self.name}, "
                 f"not {self.file_count} {self.byte_count}")

    def clang_command(self, threads):
        return (f"{shlex.quote(clang_scan_deps())} --format=make -j {threads} "
                f"--compilation-database={shlex.quote(str(self.compile_commands))}")

    def commands(self, vesk, reader, threads):
        """Each tool's command, run in the project directory without a shell."""
        include = shlex.quote(self.include)
        file_list = shlex.quote(str(self.file_list))

        def shell(script):
            return "sh -c " + shlex.quote(script + " > /dev/null")

        run_vesk = f"env -u VESK INCLUDE={include} {shlex.quote(str(vesk))}"
        commands = {}
        for jobs, classic, compiler in job_counts(threads):
            commands[classic] = f"{run_vesk} --jobs={jobs}"
            commands[compiler] = f"{run_vesk} --jobs={jobs} DEPMODE=compiler"
        return commands | {
            "makedepend": shell(f"printf '%s\\n' *.c | xargs -n {self.makedepend_batch} "
                                f"makedepend -f- {self.cppflags} -I{include}"),
            "gcc": shell(f"gcc -M -nostdinc {self.cppflags} -isystem {include} *.c"),
            "floor": shell(f"xargs -0 cat < {file_list}"),
            "read1": f"{shlex.quote(str(reader))} {file_list}",
            "readN": f"{shlex.quote(str(reader))} --threads {threads} {file_list}",
            "clangN": self.clang_command(threads),
            "clang1": self.clang_command(1),
        }


def hyperfine(tree, commands, names, runs, warmup, work, statistic, rounds=ROUNDS):
    """Seconds per command, the median or the fastest (statistic) of its runs.
    The runs are split into rounds that take the commands in turn, so that a
    machine slowing down or speeding up during the measurement weighs on
    every command alike."""
    times = {name: [] for name in names}
    per_round = max(1, -(-runs // rounds))
    for round_index in range(rounds if runs > 1 else 1):
        export = work / f"{tree.name}-{'-'.join(names)}-{round_index}.json"
        arguments = ["hyperfine", "--shell=none", "--style", "none",
                     "--warmup", str(warmup if round_index == 0 else 1),
                     "--runs", str(per_round), "--export-json", str(export)]
        for name in names:
            arguments += ["--command-name", name, commands[name]]
        subprocess.run(arguments, check=True, cwd=tree.project, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        for result in json.loads(export.read_text())["results"]:
            times[result["command"]] += result["times"]
    return {name: statistic(values) for name, values in times.items()}


def peak_memory_kib(tree, command):
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M"] + shlex.split(command),
                       check=True, cwd=tree.project, stdout=subprocess.DEVNULL)
        return int(report.read().split()[-1])


def normalized(path):
    # vesk writes names in lower case with '/' between directories.
    return path.replace("\\", "/").lower()


def vesk_makefile(tree, vesk, arguments):
    """The makefile vesk writes with these arguments from the makefile as
    generated."""
    environment = {name: value for name, value in os.environ.items() if name != "VESK"}
    tree.makefile.write_bytes(tree.makefile_as_generated)
    subprocess.run([str(vesk)] + list(arguments), check=True, cwd=tree.project,
                   stdout=subprocess.DEVNULL, env=dict(environment, INCLUDE=tree.include))
    return tree.makefile.read_text()


def makefile_headers(text):
    """The headers of every source in the dependency section of a makefile."""
    headers = {}
    for line in text.split("\n###\n", 1)[1].splitlines():
        target, _, deps = line.partition(":")
        if deps:
            headers[target.rsplit(".", 1)[0]] = {normalized(dep) for dep in deps.split()}
    return headers


def makedepend_headers(tree):
    """What makedepend finds for every source; the batches are halved, and
    the tree's batch with them, until no batch meets too many files."""
    sources = sorted(path.name for path in tree.project.glob("*.c"))
    headers = {Path(source).stem: set() for source in sources}
    for start in range(0, len(sources), tree.makedepend_batch):
        batch = sources[start:start + tree.makedepend_batch]
        result = subprocess.run(["makedepend", "-f-"] + shlex.split(tree.cppflags) +
                                ["-I" + tree.include] + batch,
                                cwd=tree.project, capture_output=True, text=True)
        if MAKEDEPEND_FULL in result.stderr and tree.makedepend_batch > 1:
            tree.makedepend_batch //= 2
            print(f"{tree.name}: makedepend on batches of {tree.makedepend_batch} sources",
                  flush=True)
            return makedepend_headers(tree)
        if result.returncode != 0 or result.stderr.strip():
            fail(f"makedepend on {tree.name}: {result.stderr.strip()}")
        for line in result.stdout.splitlines():
            target, _, deps = line.partition(":")
            if deps and not line.startswith("#"):
                headers[target.rsplit(".", 1)[0]].update(normalized(dep) for dep in deps.split())
    return headers


def gcc_headers(tree, sources):
    """What gcc -MM -undef finds for the sources, with the tree's -I and -D and
    the system directory as -I (so that it lists the system headers too)."""
    headers = {}
    for start in range(0, len(sources), MAKEDEPEND_BATCH):
        batch = [source + ".c" for source in sources[start:start + MAKEDEPEND_BATCH]]
        result = subprocess.run(["gcc", "-MM", "-undef", "-nostdinc"] +
                                shlex.split(tree.cppflags) + ["-I" + tree.include] + batch,
                                check=True, cwd=tree.project, capture_output=True, text=True)
        for rule in result.stdout.replace("\\\n", " ").splitlines():
            _, _, deps = rule.partition(":")
            names = deps.split()
            if names:
                headers[names[0].rsplit(".", 1)[0]] = {normalized(dep) for dep in names[1:]}
    return headers


def clang_headers(tree, threads):
    """What clang-scan-deps finds, with the project's own headers named
    relative to the project directory as the other tools name them."""
    result = subprocess.run(shlex.split(tree.clang_command(threads)), check=True,
                            cwd=tree.project, capture_output=True, text=True)
    prefix = str(tree.project) + "/"
    headers = {}
    for rule in result.stdout.replace("\\\n", " ").splitlines():
        _, _, deps = rule.partition(":")
        names = [name[len(prefix):] if name.startswith(prefix) else name
                 for name in deps.split()]
        if names:
            headers[names[0].rsplit(".", 1)[0]] = {normalized(dep) for dep in names[1:]}
    return headers


def compare_headers(tree, found, reference, names):
    """The number of sources of reference whose headers found does not give
    exactly. For a few of them, gcc -MM says which side is right."""
    differing = [source for source in sorted(reference)
                 if found.get(source, set()) != reference[source]]
    judged = gcc_headers(tree, differing[:5]) if names[1] != "gcc" else reference
    for source in differing[:5]:
        mine, theirs = found.get(source, set()), reference[source]
        right = judged.get(source)
        verdict = (names[0] if right == mine else names[1] if right == theirs else "neither")
        print(f"  {tree.name} {source}: only {names[0]} {sorted(mine - theirs)}, "
              f"only {names[1]} {sorted(theirs - mine)}; gcc -MM agrees with {verdict}")
    return len(reference), len(differing)


def compare_makefiles(many, one):
    """The number of sources whose dependency line differs between two
    makefiles, at least 1 where anything else in them differs."""
    if many == one:
        return 0
    found, reference = makefile_headers(many), makefile_headers(one)
    return max(1, sum(found.get(source) != reference.get(source)
                      for source in set(found) | set(reference)))


def check_same_headers(tree, vesk, with_gcc, threads):
    """(what, sources, differing) for each comparison of header sets."""
    found_by_makedepend = makedepend_headers(tree)
    found_by_clang = clang_headers(tree, threads)
    checks, found = [], []
    for rules, arguments in (("vesk", []), ("compiler rules", ["DEPMODE=compiler"])):
        many = vesk_makefile(tree, vesk, [f"--jobs={threads}"] + arguments)
        one = vesk_makefile(tree, vesk, ["--jobs=1"] + arguments)
        found.append(makefile_headers(one))
        checks.append((f"{rules}, makefiles on {threads} threads and on one", len(found[-1]),
                       compare_makefiles(many, one)))
    classic, compiler = found
    checks += [("vesk and makedepend",) +
              compare_headers(tree, classic, found_by_makedepend, ("vesk", "makedepend")),
              ("compiler rules and makedepend",) +
              compare_headers(tree, compiler, found_by_makedepend, ("compiler", "makedepend")),
              ("vesk and clang-scan-deps",) +
              compare_headers(tree, classic, found_by_clang, ("vesk", "clang-scan-deps")),
              ("compiler rules and clang-scan-deps",) +
              compare_headers(tree, compiler, found_by_clang, ("compiler", "clang-scan-deps"))]
    if with_gcc:
        reference = gcc_headers(tree, sorted(found_by_makedepend))
        checks.append(("compiler rules and gcc -MM -undef",) +
                      compare_headers(tree, compiler, reference, ("compiler", "gcc")))
    return checks


def ms(seconds):
    return f"{seconds * 1000:.0f} ms" if seconds < 10 else f"{seconds:.1f} s"


def ratio(value):
    """A ratio, as 1/N once it is below a tenth."""
    return f"{value:.2f}" if value >= 0.1 else f"1/{1 / value:.0f}"


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def job_counts(threads):
    """(jobs, classic tool, compiler tool) for vesk on all processors and on
    one thread."""
    return [(threads, "vesk", "compiler"), (1, "vesk1", "compiler1")]


VESK_TOOLS = ["vesk", "compiler", "vesk1", "compiler1"]
FLOORS = ["floor", "read1", "readN"]
# The peers that take long: makedepend, gcc -M and clang-scan-deps on one
# thread, which --quick leaves out. It times clang-scan-deps on N threads
# apart, with the slow runs, as it takes seconds where vesk takes a second
# at most.
SLOW_PEERS = {"makedepend", "gcc", "clang1"}


def compare_sizes(args, work, generator, vesk, reader):
    rows = []
    checks = []
    for name in args.sizes:
        tree = Tree(work, name, SIZES[name] + SEED, generator)
        print(f"{name}: {tree.sources} sources, {tree.file_count} files, "
              f"{tree.byte_count / 1e6:.1f} MB", flush=True)
        tree.check_reader(reader)
        checks += [(name,) + check for check in
                   check_same_headers(tree, vesk, with_gcc=name == "medium",
                                      threads=args.threads)]
        commands = tree.commands(vesk, reader, args.threads)
        # Timed together in rounds; gcc -M and clang-scan-deps on one thread
        # take long and are timed apart, with fewer runs.
        clang_apart = ["clangN"] if args.quick else []
        together = [tool for tool in VESK_TOOLS + ["makedepend"] + FLOORS + ["clangN"]
                    if tool not in args.skipped and tool not in clang_apart]
        slow = clang_apart + [tool for tool in ["clang1", "gcc"] if tool not in args.skipped and
                              (tool != "gcc" or name not in GCC_SLOW_SIZES or args.gcc_large)]
        times = hyperfine(tree, commands, together, args.runs, args.warmup, work,
                          args.statistic)
        if slow:
            times.update(hyperfine(tree, commands, slow, args.slow_runs, 0, work,
                                   args.statistic, rounds=1))
        memory = {tool: peak_memory_kib(tree, commands[tool])
                  for tool in together + [tool for tool in slow if tool != "clang1"]}
        rows.append((name, tree, times, memory))
    return rows, checks


def scaling(args, work, generator, vesk, reader):
    rows = []
    for sources in SCALING_SOURCES:
        arguments = ["--sources", str(sources)] + SCALING_FIXED + SEED
        tree = Tree(work, f"scale{sources}", arguments, generator)
        commands = tree.commands(vesk, reader, args.threads)
        times = hyperfine(tree, commands,
                          [tool for tool in VESK_TOOLS + ["makedepend"] + FLOORS
                           if tool not in args.skipped],
                          args.runs, args.warmup, work, args.statistic)
        rows.append((sources, times))
        print(f"scaling: {sources} sources done", flush=True)
    return rows


def jobs_label(jobs):
    return "1 thread" if jobs == 1 else f"{jobs} threads"


def tool_labels(threads):
    labels = {"read1": "read, 1 thread", "readN": f"read, {threads} threads", "floor": "cat"}
    for jobs, classic, compiler in job_counts(threads):
        labels[classic] = f"vesk, {jobs_label(jobs)}"
        labels[compiler] = f"vesk, compiler rules, {jobs_label(jobs)}"
    return labels | {"makedepend": "makedepend", "gcc": "gcc -M",
                     "clangN": f"clang-scan-deps, {threads} threads",
                     "clang1": "clang-scan-deps, 1 thread"}


def shown(times, tool, form):
    """A time formatted, or '-' for a tool that was not timed."""
    return form(times[tool]) if tool in times else "-"


def over(times, tool, reference, form=ratio):
    """tool's time over reference's, or '-' where either was not timed."""
    if tool not in times or reference not in times:
        return "-"
    return form(times[tool] / times[reference])


def memory_of(memory, tool):
    return mib(memory[tool]) if tool in memory else "-"


def floor_report(rows, threads):
    """Every time of every tree against the two reads and cat."""
    lines = [f"Every tool against the floor, same runs: `read` reads every file of the tree "
             f"once (bench/read_floor.cc) on one thread and on {threads}, `cat` is the "
             "floor of the tables above:", "",
             f"| tree | tool | time | x read, 1 thread | x read, {threads} threads | x cat | "
             "peak RSS |",
             "|---|---|---|---|---|---|---|"]
    for name, tree, times, memory in rows:
        for tool, label in tool_labels(threads).items():
            if tool not in times:
                continue
            time = times[tool]
            lines.append(f"| {name} | {label} | {ms(time)} | {time / times['read1']:.2f} | "
                         f"{time / times['readN']:.2f} | {time / times['floor']:.2f} | "
                         f"{memory_of(memory, tool)} |")
    lines += ["", "clang-scan-deps beside vesk, same runs, each at the same number of "
              "threads:", "",
              f"| tree | clang-scan-deps, {threads} threads | 1 thread | "
              f"vesk/clang-scan-deps, {threads} threads | 1 thread | "
              f"compiler/clang-scan-deps, {threads} threads | 1 thread | "
              "peak RSS clang-scan-deps |",
              "|---|---|---|---|---|---|---|---|"]
    for name, tree, times, memory in rows:
        lines.append(f"| {name} ({tree.sources} sources) | {shown(times, 'clangN', ms)} | "
                     f"{shown(times, 'clang1', ms)} | {over(times, 'vesk', 'clangN')} | "
                     f"{over(times, 'vesk1', 'clang1')} | {over(times, 'compiler', 'clangN')} | "
                     f"{over(times, 'compiler1', 'clang1')} | {memory_of(memory, 'clangN')} |")
    return lines


def growths(ordered):
    """(smaller row, larger row, bytes' growth, {tool: growth}) from each tree
    to the next larger one."""
    for (small, tree, times, memory), (large, large_tree, large_times, large_memory) in \
            zip(ordered, ordered[1:]):
        yield ((small, tree, times, memory), (large, large_tree, large_times, large_memory),
               large_tree.byte_count / tree.byte_count,
               {tool: large_times[tool] / times[tool] for tool in times if tool in large_times})


def growth_report(rows, threads):
    """From each tree to the next larger one: how much each time grows, and
    vesk's growth over the growth of the bytes (1.00: as fast as the bytes)."""
    ordered = sorted(rows, key=lambda row: row[1].sources)
    if len(ordered) < 2:
        return []
    labels = tool_labels(threads)
    lines = ["", "From each tree to the next: the growth of the sources, the bytes and each "
             "time, and the growth of vesk's times over that of the bytes:", "",
             "| from | to | sources | bytes | " +
             " | ".join(labels[tool] for tool in FLOORS[1:] + ["floor", "clangN"]) + " | " +
             " | ".join(f"{labels[tool]} | /bytes" for tool in VESK_TOOLS) + " |",
             "|---|---|---|---|" + "---|" * (4 + 2 * len(VESK_TOOLS))]
    for (small, tree, _, _), (large, large_tree, _, _), bytes_grew, grew in growths(ordered):
        def growth(tool):
            return f"{grew[tool]:.2f}" if tool in grew else "-"

        lines.append(f"| {small} | {large} | {large_tree.sources / tree.sources:.2f} | "
                     f"{bytes_grew:.2f} | " +
                     " | ".join(growth(tool) for tool in FLOORS[1:] + ["floor", "clangN"]) +
                     " | " +
                     " | ".join(f"{growth(tool)} | {grew[tool] / bytes_grew:.2f}"
                                for tool in VESK_TOOLS) + " |")
    return lines


def report(rows, checks, scale_rows, threads):
    lines = ["| tree | vesk on | vesk | makedepend | gcc -M | cat | vesk/makedepend | vesk/gcc | "
             "vesk/cat | peak RSS vesk | makedepend | gcc | cat |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for name, tree, times, memory in rows:
        for jobs, classic, _ in job_counts(threads):
            lines.append(
                f"| {name} ({tree.sources} sources) | {jobs_label(jobs)} | "
                f"{ms(times[classic])} | {shown(times, 'makedepend', ms)} | "
                f"{shown(times, 'gcc', ms) if 'gcc' in times else 'not timed'} | "
                f"{ms(times['floor'])} | {over(times, classic, 'makedepend')} | "
                f"{over(times, classic, 'gcc')} | {over(times, classic, 'floor')} | "
                f"{mib(memory[classic])} | {memory_of(memory, 'makedepend')} | "
                f"{memory_of(memory, 'gcc')} | {mib(memory['floor'])} |")
    lines += ["", "The compiler rules (`DEPMODE=compiler`) beside the classic ones, same runs:", "",
              "| tree | vesk on | classic | compiler | compiler/classic | compiler/makedepend | "
              "compiler/cat | peak RSS classic | compiler |",
              "|---|---|---|---|---|---|---|---|---|"]
    for name, tree, times, memory in rows:
        for jobs, classic, compiler in job_counts(threads):
            lines.append(
                f"| {name} ({tree.sources} sources) | {jobs_label(jobs)} | "
                f"{ms(times[classic])} | {ms(times[compiler])} | "
                f"{times[compiler] / times[classic]:.2f} | "
                f"{over(times, compiler, 'makedepend')} | {over(times, compiler, 'floor')} | "
                f"{mib(memory[classic])} | {mib(memory[compiler])} |")
    lines += [""] + floor_report(rows, threads) + growth_report(rows, threads)
    lines.append("")
    lines += [f"- {name}: makedepend on batches of {tree.makedepend_batch} sources (with "
              f"{MAKEDEPEND_BATCH} a batch meets more files than it takes)"
              for name, tree, _, _ in rows if tree.makedepend_batch != MAKEDEPEND_BATCH]
    for name, what, sources, differing in checks:
        verdict = "same headers for every source" if differing == 0 else \
            f"{differing} sources differ"
        lines.append(f"- {name}: {what}, {sources} sources: {verdict}")
    if scale_rows:
        lines += ["", "| sources | vesk on | vesk | vs half as many | makedepend | cat | "
                  f"vesk/cat | compiler | vs half as many | read, 1 thread | "
                  f"read, {threads} threads | "
                  f"vesk/read 1 | vesk/read {threads} | compiler/read 1 | "
                  f"compiler/read {threads} |",
                  "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
        for jobs, classic, compiler in job_counts(threads):
            previous = None
            for sources, times in scale_rows:
                growth = f"{times[classic] / previous[0]:.2f}" if previous else "-"
                compiler_growth = f"{times[compiler] / previous[1]:.2f}" if previous else "-"
                lines.append(f"| {sources} | {jobs_label(jobs)} | {ms(times[classic])} | "
                             f"{growth} | {shown(times, 'makedepend', ms)} | "
                             f"{ms(times['floor'])} | {times[classic] / times['floor']:.2f} | "
                             f"{ms(times[compiler])} | {compiler_growth} | "
                             f"{ms(times['read1'])} | {ms(times['readN'])} | "
                             f"{times[classic] / times['read1']:.2f} | "
                             f"{times[classic] / times['readN']:.2f} | "
                             f"{times[compiler] / times['read1']:.2f} | "
                             f"{times[compiler] / times['readN']:.2f} |")
                previous = (times[classic], times[compiler])
    return "\n".join(lines)


# The targets on the largest tree: vesk's time at most these times the read
# floor on one thread, at each job count, under both rule sets.
READ_FLOOR_TARGET = {"all": 2.0, "one": 4.0}
COMPILER_OVER_CLASSIC = 1.2
GROWTH_OVER_BYTES = 1.1
PEAK_MIB = {"classic": 96, "compiler": 112}


def thread_targets(rows, threads):
    """(claim, met) for the targets on the largest tree, each claim with its
    figures: against the read floor on one thread, the compiler rules against
    the classic ones, peak memory at both job counts, and from the large tree
    to the huge one the growth of each time against the growth of the bytes."""
    verdicts = []
    name, tree, times, memory = max(rows, key=lambda row: row[1].sources)
    labels = tool_labels(threads)
    read1 = times["read1"]
    for jobs, classic, compiler in job_counts(threads):
        limit = READ_FLOOR_TARGET["one" if jobs == 1 else "all"]
        for tool in (classic, compiler):
            verdicts.append((f"{name}: {labels[tool]} {ms(times[tool])} = "
                             f"{times[tool] / read1:.2f} x read, 1 thread ({ms(read1)}; "
                             f"at most {limit:g})", times[tool] <= limit * read1))
        share = times[compiler] / times[classic]
        verdicts.append((f"{name}, {jobs_label(jobs)}: compiler rules {ms(times[compiler])} = "
                         f"{share:.2f} x classic {ms(times[classic])} "
                         f"(at most {COMPILER_OVER_CLASSIC:g})",
                         share <= COMPILER_OVER_CLASSIC))
    by_name = {row[0]: row for row in rows}
    if "large" in by_name and "huge" in by_name:
        _, _, bytes_grew, grew = next(growths([by_name["large"], by_name["huge"]]))
        for tool in VESK_TOOLS:
            verdicts.append((f"large to huge: {labels[tool]} time x{grew[tool]:.2f}, bytes "
                             f"x{bytes_grew:.2f}: {grew[tool] / bytes_grew:.2f} x the bytes' "
                             f"growth (at most {GROWTH_OVER_BYTES:g})",
                             grew[tool] <= GROWTH_OVER_BYTES * bytes_grew))
    for jobs, classic, compiler in job_counts(threads):
        for tool, rules in ((classic, "classic"), (compiler, "compiler")):
            verdicts.append((f"{name}: {labels[tool]} peak RSS {mib(memory[tool])} "
                             f"(at most {PEAK_MIB[rules]} MiB)",
                             memory[tool] <= PEAK_MIB[rules] * 1024))
    return verdicts


def targets(rows, checks, scale_rows, threads):
    """The verdicts: the earlier targets on the large tree, set for one
    thread and kept for --jobs=1, then the targets on the largest tree."""
    verdicts = []
    by_name = {name: (times, memory) for name, _, times, memory in rows}
    if "large" in by_name:
        times, memory = by_name["large"]
        if "makedepend" in times:
            verdicts.append(("large: vesk, 1 thread <= 0.4 x makedepend",
                             times["vesk1"] <= 0.4 * times["makedepend"]))
        verdicts.append(("large: vesk, 1 thread <= 2 x cat", times["vesk1"] <= 2 * times["floor"]))
        verdicts.append(("large: vesk, 1 thread peak RSS <= 32 MiB",
                         memory["vesk1"] <= 32 * 1024))
        if "makedepend" in times:
            verdicts.append(("large: compiler rules, 1 thread <= 0.5 x makedepend",
                             times["compiler1"] <= 0.5 * times["makedepend"]))
        verdicts.append(("large: compiler rules, 1 thread <= 3 x cat",
                         times["compiler1"] <= 3 * times["floor"]))
        verdicts.append(("large: compiler rules, 1 thread peak RSS <= 2 x classic",
                         memory["compiler1"] <= 2 * memory["vesk1"]))
    if "medium" in by_name and "gcc" in by_name["medium"][0]:
        times = by_name["medium"][0]
        verdicts.append(("medium: vesk, 1 thread >= 100 x faster than gcc -M",
                         times["gcc"] >= 100 * times["vesk1"]))
    if scale_rows:
        growth = [later[1]["vesk1"] / earlier[1]["vesk1"]
                  for earlier, later in zip(scale_rows, scale_rows[1:])]
        verdicts.append(("doubling the sources at most doubles vesk's time on 1 thread (+10%)",
                         max(growth) <= 2.2))
    verdicts += thread_targets(rows, threads)
    claims = {"vesk and makedepend": "same headers as makedepend",
              "compiler rules and makedepend": "compiler rules, same headers as makedepend",
              "compiler rules and gcc -MM -undef": "compiler rules, same headers as gcc -MM",
              "vesk and clang-scan-deps": "same headers as clang-scan-deps",
              "compiler rules and clang-scan-deps":
                  "compiler rules, same headers as clang-scan-deps",
              f"vesk, makefiles on {threads} threads and on one":
                  f"the same makefile on {threads} threads as on one",
              f"compiler rules, makefiles on {threads} threads and on one":
                  f"compiler rules, the same makefile on {threads} threads as on one"}
    verdicts += [(f"{name}: {claims[what]}", differing == 0)
                 for name, what, _, differing in checks]
    return verdicts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vesk", help="vesk binary (default: build one in build-bench/)")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "vesk-bench"),
                        help="directory for the generated trees (default: %(default)s)")
    parser.add_argument("--sizes", default=DEFAULT_SIZES,
                        help="trees to compare, from small, medium, large, huge "
                             "(default: %(default)s)")
    parser.add_argument("--runs", type=int, default=15, help="timed runs per command")
    parser.add_argument("--warmup", type=int, default=3, help="untimed runs first")
    parser.add_argument("--slow-runs", "--gcc-runs", type=int, default=3, dest="slow_runs",
                        help="timed runs of gcc -M and of clang-scan-deps on one thread")
    parser.add_argument("--threads", type=int, default=len(os.sched_getaffinity(0)),
                        help="threads of vesk (--jobs=N), the parallel read and "
                             "clang-scan-deps "
                             "(default: the processors this process may run on, %(default)s)")
    parser.add_argument("--gcc-large", action="store_true",
                        help="time gcc -M on the large and huge trees too (it takes minutes)")
    parser.add_argument("--no-scaling", action="store_true",
                        help="leave out the time against the number of sources")
    parser.add_argument("--fastest", action="store_true",
                        help="report each command's fastest run, not its median (on a busy "
                             "machine, whose noise only ever adds time)")
    parser.add_argument("--quick", action="store_true",
                        help="time none of the slow peers: makedepend, gcc -M and "
                             "clang-scan-deps on one thread (their header checks still run); "
                             "time clang-scan-deps on N threads apart, --slow-runs times")
    parser.add_argument("--markdown", help="also write the tables to this file")
    args = parser.parse_args()
    args.sizes = [size for size in args.sizes.split(",") if size]
    unknown = [size for size in args.sizes if size not in SIZES]
    if unknown:
        fail("unknown sizes: " + ", ".join(unknown))
    args.statistic = min if args.fastest else statistics.median
    args.skipped = SLOW_PEERS if args.quick else set()
    if args.threads < 1:
        fail("--threads wants a count of 1 or more")

    ensure_tools()
    generator = generator_path()
    vesk = vesk_binary(args.vesk, fail)
    work = Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)

    reader = reader_binary(work)

    rows, checks = compare_sizes(args, work, generator, vesk, reader)
    scale_rows = [] if args.no_scaling else scaling(args, work, generator, vesk, reader)
    text = f"Times: the {'fastest' if args.fastest else 'median'} of each command's runs."
    if args.quick:
        text += " makedepend, gcc -M and clang-scan-deps on one thread not timed (--quick)."
    text += "\n\n" + report(rows, checks, scale_rows, args.threads)
    verdicts = targets(rows, checks, scale_rows, args.threads)
    text += "\n\n" + "\n".join(f"- [{'met' if met else 'MISSED'}] {claim}"
                               for claim, met in verdicts)
    print()
    print(text)
    if args.markdown:
        Path(args.markdown).write_text(text + "\n")
    return 0 if all(met for _, met in verdicts) else 1


if __name__ == "__main__":
    sys.exit(main())
