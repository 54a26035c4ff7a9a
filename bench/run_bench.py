#!/usr/bin/env python3
"""Times vesk's dependency scan against makedepend, gcc -M, clang-scan-deps and the floor.

Generates C projects with bench/gen_project.py at three sizes and, on each tree in
one run, times side by side: vesk with its classic rules and with
DEPMODE=compiler; makedepend with the same include directories and -D;
gcc -M -nostdinc with the same directories over the same sources;
clang-scan-deps over a compilation database made for the tree, on all
processors and on one thread; and two floors, every file of the tree read once
by bench/read_floor.cc (on one thread and on all processors) and by cat to
/dev/null. Reports hyperfine medians, the ratios of vesk to the others and to
the floors, peak resident memory (GNU time) and the growth of each time
against the growth of the bytes from one tree to the next, checks that both
rule sets found the same headers for every source as makedepend and
clang-scan-deps (and the compiler rules and gcc -MM -undef on the medium
tree), and times vesk against the number of sources.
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

        return {
            "vesk": f"env -u VESK INCLUDE={include} {shlex.quote(str(vesk))}",
            "compiler": f"env -u VESK INCLUDE={include} {shlex.quote(str(vesk))} "
                        "DEPMODE=compiler",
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


def vesk_headers(tree, vesk, arguments=()):
    environment = {name: value for name, value in os.environ.items() if name != "VESK"}
    subprocess.run([str(vesk)] + list(arguments), check=True, cwd=tree.project,
                   stdout=subprocess.DEVNULL, env=dict(environment, INCLUDE=tree.include))
    text = (tree.project / "Makefile").read_text()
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


def check_same_headers(tree, vesk, with_gcc, threads):
    """(what, sources, differing) for each comparison of header sets."""
    found_by_makedepend = makedepend_headers(tree)
    found_by_clang = clang_headers(tree, threads)
    classic = vesk_headers(tree, vesk)
    compiler = vesk_headers(tree, vesk, ["DEPMODE=compiler"])
    checks = [("vesk and makedepend",) +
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


# Timed together in rounds on every tree; gcc -M and clang-scan-deps on one
# thread take long and are timed apart, with fewer runs.
TIMED_TOGETHER = ["vesk", "compiler", "makedepend", "floor", "read1", "readN", "clangN"]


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
        times = hyperfine(tree, commands, TIMED_TOGETHER, args.runs, args.warmup, work,
                          args.statistic)
        timed_gcc = name not in GCC_SLOW_SIZES or args.gcc_large
        slow = ["clang1"] + (["gcc"] if timed_gcc else [])
        times.update(hyperfine(tree, commands, slow, args.slow_runs, 0, work, args.statistic,
                               rounds=1))
        memory = {tool: peak_memory_kib(tree, commands[tool])
                  for tool in TIMED_TOGETHER + (["gcc"] if timed_gcc else [])}
        rows.append((name, tree, times, memory))
    return rows, checks


def scaling(args, work, generator, vesk, reader):
    rows = []
    for sources in SCALING_SOURCES:
        arguments = ["--sources", str(sources)] + SCALING_FIXED + SEED
        tree = Tree(work, f"scale{sources}", arguments, generator)
        commands = tree.commands(vesk, reader, args.threads)
        times = hyperfine(tree, commands,
                          ["vesk", "compiler", "makedepend", "floor", "read1", "readN"],
                          args.runs, args.warmup, work, args.statistic)
        rows.append((sources, times))
        print(f"scaling: {sources} sources done", flush=True)
    return rows


def tool_labels(threads):
    return {"read1": "read, 1 thread", "readN": f"read, {threads} threads", "floor": "cat",
            "vesk": "vesk", "compiler": "vesk, compiler rules", "makedepend": "makedepend",
            "gcc": "gcc -M", "clangN": f"clang-scan-deps, {threads} threads",
            "clang1": "clang-scan-deps, 1 thread"}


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
                         f"{mib(memory[tool]) if tool in memory else '-'} |")
    lines += ["", "clang-scan-deps beside vesk, same runs:", "",
              f"| tree | clang-scan-deps, {threads} threads | 1 thread | "
              f"vesk/clang-scan-deps {threads} | vesk/clang-scan-deps 1 | "
              f"compiler/clang-scan-deps {threads} | compiler/clang-scan-deps 1 | "
              "peak RSS clang-scan-deps |",
              "|---|---|---|---|---|---|---|---|"]
    for name, tree, times, memory in rows:
        many, one = times["clangN"], times["clang1"]
        lines.append(f"| {name} ({tree.sources} sources) | {ms(many)} | {ms(one)} | "
                     f"{ratio(times['vesk'] / many)} | {ratio(times['vesk'] / one)} | "
                     f"{ratio(times['compiler'] / many)} | {ratio(times['compiler'] / one)} | "
                     f"{mib(memory['clangN'])} |")
    return lines


def growth_report(rows, threads):
    """From each tree to the next larger one: how much each time grows, and
    vesk's growth over the growth of the bytes (1.00: as fast as the bytes)."""
    ordered = sorted(rows, key=lambda row: row[1].sources)
    if len(ordered) < 2:
        return []
    lines = ["", "From each tree to the next: the growth of the sources, the bytes and each "
             "time, and the growth of vesk's times over that of the bytes:", "",
             f"| from | to | sources | bytes | read, 1 thread | read, {threads} threads | cat | "
             f"clang-scan-deps, {threads} threads | vesk | vesk/bytes | compiler | "
             "compiler/bytes |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for (small, tree, times, _), (large, large_tree, large_times, _) in zip(ordered,
                                                                              ordered[1:]):
        def grew(tool):
            return large_times[tool] / times[tool]

        bytes_grew = large_tree.byte_count / tree.byte_count
        lines.append(f"| {small} | {large} | {large_tree.sources / tree.sources:.2f} | "
                     f"{bytes_grew:.2f} | {grew('read1'):.2f} | {grew('readN'):.2f} | "
                     f"{grew('floor'):.2f} | {grew('clangN'):.2f} | {grew('vesk'):.2f} | "
                     f"{grew('vesk') / bytes_grew:.2f} | {grew('compiler'):.2f} | "
                     f"{grew('compiler') / bytes_grew:.2f} |")
    return lines


def report(rows, checks, scale_rows, threads):
    lines = ["| tree | vesk | makedepend | gcc -M | floor | vesk/makedepend | vesk/gcc | "
             "vesk/floor | peak RSS vesk | makedepend | gcc | floor |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for name, tree, times, memory in rows:
        vesk = times["vesk"]
        gcc = times.get("gcc")
        lines.append(
            f"| {name} ({tree.sources} sources) | {ms(vesk)} | {ms(times['makedepend'])} | "
            f"{ms(gcc) if gcc else 'not timed'} | {ms(times['floor'])} | "
            f"{vesk / times['makedepend']:.2f} | {f'1/{gcc / vesk:.0f}' if gcc else '-'} | "
            f"{vesk / times['floor']:.2f} | {mib(memory['vesk'])} | "
            f"{mib(memory['makedepend'])} | {mib(memory['gcc']) if 'gcc' in memory else '-'} | "
            f"{mib(memory['floor'])} |")
    lines += ["", "The compiler rules (`DEPMODE=compiler`) beside the classic ones, same runs:", "",
              "| tree | classic | compiler | compiler/classic | compiler/makedepend | "
              "compiler/floor | peak RSS classic | compiler |",
              "|---|---|---|---|---|---|---|---|"]
    for name, tree, times, memory in rows:
        classic, compiler = times["vesk"], times["compiler"]
        lines.append(
            f"| {name} ({tree.sources} sources) | {ms(classic)} | {ms(compiler)} | "
            f"{compiler / classic:.2f} | {compiler / times['makedepend']:.2f} | "
            f"{compiler / times['floor']:.2f} | {mib(memory['vesk'])} | "
            f"{mib(memory['compiler'])} |")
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
        lines += ["", "| sources | vesk | vs half as many | makedepend | floor | vesk/floor | "
                  f"compiler | vs half as many | read, 1 thread | read, {threads} threads | "
                  f"vesk/read 1 | vesk/read {threads} | compiler/read 1 | "
                  f"compiler/read {threads} |",
                  "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
        previous = None
        for sources, times in scale_rows:
            growth = f"{times['vesk'] / previous[0]:.2f}" if previous else "-"
            compiler_growth = f"{times['compiler'] / previous[1]:.2f}" if previous else "-"
            lines.append(f"| {sources} | {ms(times['vesk'])} | {growth} | "
                         f"{ms(times['makedepend'])} | {ms(times['floor'])} | "
                         f"{times['vesk'] / times['floor']:.2f} | {ms(times['compiler'])} | "
                         f"{compiler_growth} | {ms(times['read1'])} | {ms(times['readN'])} | "
                         f"{times['vesk'] / times['read1']:.2f} | "
                         f"{times['vesk'] / times['readN']:.2f} | "
                         f"{times['compiler'] / times['read1']:.2f} | "
                         f"{times['compiler'] / times['readN']:.2f} |")
            previous = (times["vesk"], times["compiler"])
    return "\n".join(lines)


def targets(rows, checks, scale_rows):
    verdicts = []
    by_name = {name: (times, memory) for name, _, times, memory in rows}
    if "large" in by_name:
        times, memory = by_name["large"]
        verdicts.append(("large: vesk <= 0.4 x makedepend",
                         times["vesk"] <= 0.4 * times["makedepend"]))
        verdicts.append(("large: vesk <= 2 x floor", times["vesk"] <= 2 * times["floor"]))
        verdicts.append(("large: vesk peak RSS <= 32 MiB", memory["vesk"] <= 32 * 1024))
        verdicts.append(("large: compiler rules <= 0.5 x makedepend",
                         times["compiler"] <= 0.5 * times["makedepend"]))
        verdicts.append(("large: compiler rules <= 3 x floor",
                         times["compiler"] <= 3 * times["floor"]))
        verdicts.append(("large: compiler rules peak RSS <= 2 x classic",
                         memory["compiler"] <= 2 * memory["vesk"]))
    if "medium" in by_name and "gcc" in by_name["medium"][0]:
        times = by_name["medium"][0]
        verdicts.append(("medium: vesk >= 100 x faster than gcc -M",
                         times["gcc"] >= 100 * times["vesk"]))
    if scale_rows:
        growth = [later[1]["vesk"] / earlier[1]["vesk"]
                  for earlier, later in zip(scale_rows, scale_rows[1:])]
        verdicts.append(("doubling the sources at most doubles vesk's time (+10%)",
                         max(growth) <= 2.2))
    claims = {"vesk and makedepend": "same headers as makedepend",
              "compiler rules and makedepend": "compiler rules, same headers as makedepend",
              "compiler rules and gcc -MM -undef": "compiler rules, same headers as gcc -MM",
              "vesk and clang-scan-deps": "same headers as clang-scan-deps",
              "compiler rules and clang-scan-deps":
                  "compiler rules, same headers as clang-scan-deps"}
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
                        help="threads of the parallel read and of clang-scan-deps "
                             "(default: the processors this process may run on, %(default)s)")
    parser.add_argument("--gcc-large", action="store_true",
                        help="time gcc -M on the large and huge trees too (it takes minutes)")
    parser.add_argument("--no-scaling", action="store_true",
                        help="leave out the time against the number of sources")
    parser.add_argument("--fastest", action="store_true",
                        help="report each command's fastest run, not its median (on a busy "
                             "machine, whose noise only ever adds time)")
    parser.add_argument("--markdown", help="also write the tables to this file")
    args = parser.parse_args()
    args.sizes = [size for size in args.sizes.split(",") if size]
    unknown = [size for size in args.sizes if size not in SIZES]
    if unknown:
        fail("unknown sizes: " + ", ".join(unknown))
    args.statistic = min if args.fastest else statistics.median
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
    text = (f"Times: the {'fastest' if args.fastest else 'median'} of each command's runs.\n\n" +
            report(rows, checks, scale_rows, args.threads))
    verdicts = targets(rows, checks, scale_rows)
    text += "\n\n" + "\n".join(f"- [{'met' if met else 'MISSED'}] {claim}"
                               for claim, met in verdicts)
    print()
    print(text)
    if args.markdown:
        Path(args.markdown).write_text(text + "\n")
    return 0 if all(met for _, met in verdicts) else 1


if __name__ == "__main__":
    sys.exit(main())
