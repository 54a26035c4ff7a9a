#!/usr/bin/env python3
"""Times vesk's dependency scan against makedepend, gcc -M and the floor.

Generates C projects with bench/gen_project.py at three sizes and, on each tree in
one run, times side by side: vesk with its classic rules and with
DEPMODE=compiler; makedepend with the same include directories and -D;
gcc -M -nostdinc with the same directories over the same sources; and the
floor, reading every file of the tree once (cat to /dev/null). Reports
hyperfine medians, the ratios of vesk to the others and peak resident memory
(GNU time), checks that both rule sets and makedepend found the same headers
for every source (and the compiler rules and gcc -MM -undef on the medium
tree), and times vesk against the number of sources.
"""

import argparse
import json
import os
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
         "gcc": "gcc"}

# makedepend takes at most 2048 sources, and fails once a run has met more
# files than that (sources and headers together): it runs on batches.
MAKEDEPEND_BATCH = 1000
ROUNDS = 3


def fail(message):
    print("run_bench: " + message, file=sys.stderr)
    sys.exit(2)


def have(tool):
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
        # Every file of the tree as generated, for the floor.
        self.file_list = work / (name + ".files")
        files = [str(path) for top in (self.project, Path(self.include))
                 for path in sorted(top.rglob("*")) if path.is_file()]
        self.file_list.write_bytes(b"\0".join(os.fsencode(path) for path in files))
        self.file_count = len(files)
        self.byte_count = sum(os.path.getsize(path) for path in files)

    def commands(self, vesk):
        """Each tool's command, run in the project directory without a shell."""
        include = shlex.quote(self.include)

        def shell(script):
            return "sh -c " + shlex.quote(script + " > /dev/null")

        return {
            "vesk": f"env -u VESK INCLUDE={include} {shlex.quote(str(vesk))}",
            "compiler": f"env -u VESK INCLUDE={include} {shlex.quote(str(vesk))} "
                        "DEPMODE=compiler",
            "makedepend": shell(f"printf '%s\\n' *.c | xargs -n {MAKEDEPEND_BATCH} makedepend "
                                f"-f- {self.cppflags} -I{include}"),
            "gcc": shell(f"gcc -M -nostdinc {self.cppflags} -isystem {include} *.c"),
            "floor": shell(f"xargs -0 cat < {shlex.quote(str(self.file_list))}"),
        }


def hyperfine(tree, commands, names, runs, warmup, work, rounds=ROUNDS):
    """Median seconds per command. The runs are split into rounds that take
    the commands in turn, so that a machine slowing down or speeding up
    during the measurement weighs on every command alike."""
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
    return {name: statistics.median(values) for name, values in times.items()}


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
    sources = sorted(path.name for path in tree.project.glob("*.c"))
    headers = {Path(source).stem: set() for source in sources}
    for start in range(0, len(sources), MAKEDEPEND_BATCH):
        batch = sources[start:start + MAKEDEPEND_BATCH]
        result = subprocess.run(["makedepend", "-f-"] + shlex.split(tree.cppflags) +
                                ["-I" + tree.include] + batch,
                                check=True, cwd=tree.project, capture_output=True, text=True)
        if result.stderr.strip():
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


def check_same_headers(tree, vesk, with_gcc):
    """(what, sources, differing) for each comparison of header sets."""
    found_by_makedepend = makedepend_headers(tree)
    classic = vesk_headers(tree, vesk)
    compiler = vesk_headers(tree, vesk, ["DEPMODE=compiler"])
    checks = [("vesk and makedepend",) +
              compare_headers(tree, classic, found_by_makedepend, ("vesk", "makedepend")),
              ("compiler rules and makedepend",) +
              compare_headers(tree, compiler, found_by_makedepend, ("compiler", "makedepend"))]
    if with_gcc:
        reference = gcc_headers(tree, sorted(found_by_makedepend))
        checks.append(("compiler rules and gcc -MM -undef",) +
                      compare_headers(tree, compiler, reference, ("compiler", "gcc")))
    return checks


def ms(seconds):
    return f"{seconds * 1000:.0f} ms" if seconds < 10 else f"{seconds:.1f} s"


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def compare_sizes(args, work, generator, vesk):
    rows = []
    checks = []
    for name in args.sizes:
        tree = Tree(work, name, SIZES[name] + SEED, generator)
        print(f"{name}: {tree.sources} sources, {tree.file_count} files, "
              f"{tree.byte_count / 1e6:.1f} MB", flush=True)
        checks += [(name,) + check for check in
                   check_same_headers(tree, vesk, with_gcc=name == "medium")]
        commands = tree.commands(vesk)
        times = hyperfine(tree, commands, ["vesk", "compiler", "makedepend", "floor"], args.runs,
                          args.warmup, work)
        timed_gcc = name not in GCC_SLOW_SIZES or args.gcc_large
        if timed_gcc:
            times.update(hyperfine(tree, commands, ["gcc"], args.gcc_runs, 0, work, rounds=1))
        memory = {tool: peak_memory_kib(tree, commands[tool])
                  for tool in ["vesk", "compiler", "makedepend", "floor"] +
                  (["gcc"] if timed_gcc else [])}
        rows.append((name, tree, times, memory))
    return rows, checks


def scaling(args, work, generator, vesk):
    rows = []
    for sources in SCALING_SOURCES:
        arguments = ["--sources", str(sources)] + SCALING_FIXED + SEED
        tree = Tree(work, f"scale{sources}", arguments, generator)
        commands = tree.commands(vesk)
        times = hyperfine(tree, commands, ["vesk", "compiler", "makedepend", "floor"], args.runs,
                          args.warmup, work)
        rows.append((sources, times))
        print(f"scaling: {sources} sources done", flush=True)
    return rows


def report(rows, checks, scale_rows):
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
    lines.append("")
    for name, what, sources, differing in checks:
        verdict = "same headers for every source" if differing == 0 else \
            f"{differing} sources differ"
        lines.append(f"- {name}: {what}, {sources} sources: {verdict}")
    if scale_rows:
        lines += ["", "| sources | vesk | vs half as many | makedepend | floor | vesk/floor | "
                  "compiler | vs half as many |",
                  "|---|---|---|---|---|---|---|---|"]
        previous = None
        for sources, times in scale_rows:
            growth = f"{times['vesk'] / previous[0]:.2f}" if previous else "-"
            compiler_growth = f"{times['compiler'] / previous[1]:.2f}" if previous else "-"
            lines.append(f"| {sources} | {ms(times['vesk'])} | {growth} | "
                         f"{ms(times['makedepend'])} | {ms(times['floor'])} | "
                         f"{times['vesk'] / times['floor']:.2f} | {ms(times['compiler'])} | "
                         f"{compiler_growth} |")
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
              "compiler rules and gcc -MM -undef": "compiler rules, same headers as gcc -MM"}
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
    parser.add_argument("--gcc-runs", type=int, default=3, help="timed runs of gcc -M")
    parser.add_argument("--gcc-large", action="store_true",
                        help="time gcc -M on the large and huge trees too (it takes minutes)")
    parser.add_argument("--no-scaling", action="store_true",
                        help="leave out the time against the number of sources")
    parser.add_argument("--markdown", help="also write the tables to this file")
    args = parser.parse_args()
    args.sizes = [size for size in args.sizes.split(",") if size]
    unknown = [size for size in args.sizes if size not in SIZES]
    if unknown:
        fail("unknown sizes: " + ", ".join(unknown))

    ensure_tools()
    generator = generator_path()
    vesk = vesk_binary(args.vesk, fail)
    work = Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)

    rows, checks = compare_sizes(args, work, generator, vesk)
    scale_rows = [] if args.no_scaling else scaling(args, work, generator, vesk)
    text = report(rows, checks, scale_rows)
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
