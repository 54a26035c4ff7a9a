#!/usr/bin/env python3
"""COBOL copybooks under vesk's compiler rules, checked against GnuCOBOL.

    cobol.py VESK [COUNT [SEED]] [--work DIR]

Writes COUNT random projects of fixed-format COBOL programs and copybooks, runs
vesk (DEPMODE=compiler, COBCPY naming the copybook directories) and, for each
program, cobc -E with the same directories as -I options, and compares the
copybooks that each found: vesk's dependency line against the files of cobc's
#line lines. Exit status 0 when all agree, 1 otherwise, 77 when cobc is not
installed or VESK does not know DEPMODE.

cobc's rules, as they were measured (GnuCOBOL 3.1): a COPY name is looked for
beside the current directory first, then in each -I directory, then in each
COBCPY one, never beside the copybook that holds the statement; in each
directory the name as written, then with .CPY, .CBL, .COB, .cpy, .cbl, .cob
appended, for quoted names too; names match with their case. vesk's compiler
rules try the name as written, then each COBCPY directory, and in each the name,
then .cpy, .cbl, .cob, without regard to case. The projects keep to what both
read alike:

  - no file has an upper-case suffix, and no two files differ only in case; a
    COPY names its copybook in the case of the file (lower, upper or mixed);
  - a name with a '.' is quoted (cobc reads an unquoted x.cob as X.COB), and no
    file's name is another's with a suffix added (x.cob.cpy);
  - COPY is the first word of its line, one statement a line, within column 72,
    and every named copybook exists (no missing names); copybooks include only
    copybooks of a lower rank (no cycles);
  - no .cbl copybook in the project directory, where it would be a source.

The forms written: COPY NAME., COPY NAME . , copy name., COPY "name.cpy".,
COPY 'name'. (a suffix is tried for quoted names too), COPY NAME REPLACING ...
on one line or two, COPY NAME OF sect. and IN sect. (the library directory
sect at each place first, then the name alone), COPY after other text on its
line and two on one line, a *> comment after one, COPY at the end of its line
with the name on the next line that is not blank or a comment, with blank,
comment ('*', '/') and debugging ('D') lines between or with text in columns
73 to 80, sequence numbers in columns 1 to 6, comment lines holding COPY
statements.
"""

import argparse
import os
import posixpath
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from run import knows_depmode  # noqa: E402

WORDS = ["custrec", "ordrec", "invrec", "stock", "dates", "errors", "screen", "print",
         "totals", "keys", "addr", "names", "rates", "codes", "flags", "limits"]
SUFFIXES = ["", ".cpy", ".cbl", ".cob"]
SEARCH_SUFFIXES = ["", ".cpy", ".cbl", ".cob"]


def area(sequence, indicator, text):
    """One fixed-format line: columns 1-6, the indicator, columns 8-72."""
    line = "%-6s%s%s" % (sequence, indicator, text)
    assert len(line) <= 72, line
    return line.rstrip()


class Project:
    def __init__(self, top, seed):
        self.top = top
        self.rng = random.Random(seed)
        self.seed = seed
        self.project = os.path.join(top, "proj")
        # The COBCPY directories: one in the project, one beside it (absolute).
        self.dirs = ["cpy", os.path.join(top, "lib")]
        self.places = ["."] + self.dirs    # where a name is looked for, in order
        self.library = "sect"              # the library of COPY NAME OF sect

    def sequence(self, number):
        return "%06d" % (number * 100) if self.rng.random() < 0.5 else ""

    def write(self):
        rng = self.rng
        os.makedirs(os.path.join(self.project, "cpy"))
        os.makedirs(self.dirs[1])
        # Copybook names, each with one case, found in one or more places with
        # one or more suffixes.
        self.books = []       # (name as written in COPY, rank)
        self.files = {}       # path relative to the project -> rank of its name
        names = rng.sample(WORDS, rng.randint(4, 9))
        for rank, word in enumerate(names):
            style = rng.random()
            name = word.upper() if style < 0.3 else word.capitalize() if style < 0.4 else word
            if rng.random() < 0.3:
                name += "-" + rng.choice(["a", "b", "x"]).upper() if name.isupper() else "-x"
            places = rng.sample(range(3), rng.randint(1, 3))
            for place in places:
                suffixes = rng.sample(SUFFIXES, rng.randint(1, 2))
                for suffix in suffixes:
                    if place == 0 and suffix == ".cbl":
                        suffix = ".cob"
                    self.files[posixpath.join(self.places[place], name + suffix)] = rank
            # Some names are in the library too, at some of the places.
            if rng.random() < 0.3:
                for place in rng.sample(range(3), rng.randint(1, 2)):
                    suffix = rng.choice(SUFFIXES)
                    self.files[posixpath.join(self.places[place], self.library,
                                              name + suffix)] = rank
            self.books.append(name)
        bodies = {}
        for path, rank in self.files.items():
            bodies[path] = self.copybook(path, rank)
        for path, lines in bodies.items():
            full = path if os.path.isabs(path) else os.path.join(self.project, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="ascii") as out:
                out.write("\n".join(lines) + "\n")
        self.programs = []
        for i in range(rng.randint(2, 4)):
            name = "prog%d.cbl" % i
            self.programs.append(name)
            with open(os.path.join(self.project, name), "w", encoding="ascii") as out:
                out.write("\n".join(self.program(i)) + "\n")
        with open(os.path.join(self.project, "Makefile"), "w", encoding="ascii") as out:
            out.write("SRCS =\nOBJS =\nHDRS =\nEXTHDRS =\n###\n")

    def existing_with_suffix(self, name):
        """The suffixed names (name.cpy ...) of name that exist somewhere."""
        return sorted({posixpath.basename(p) for p in self.files
                       if posixpath.basename(p).startswith(name + ".")
                       and posixpath.dirname(p) in self.places})

    def copy_lines(self, number, rank_limit):
        """The lines of one COPY statement of a copybook of a lower rank."""
        rng = self.rng
        choices = [n for r, n in enumerate(self.books) if r < rank_limit]
        if not choices:
            return []
        name = rng.choice(choices)
        keyword = "copy" if rng.random() < 0.2 else "COPY"
        seq = self.sequence(number)
        r = rng.random()
        with_suffix = self.existing_with_suffix(name)
        if r < 0.15 and with_suffix:
            quote = rng.choice("'\"")
            return [area(seq, " ", '%s %s%s%s.' % (keyword, quote, rng.choice(with_suffix),
                                                   quote))]
        if r < 0.25:
            quote = rng.choice("'\"")
            return [area(seq, " ", "%s %s%s%s." % (keyword, quote, name, quote))]
        if r < 0.45:
            between = rng.choice([[], [""], [area("", "*", " a comment between")],
                                  [area("", "/", "")], [area("", "D", " DISPLAY 'X'.")],
                                  ["", area("", "*", " COPY NOTHERE.")]])
            return ([area(seq, " ", "    %s" % keyword)] + between +
                    [area("", " ", "        %s." % name)])
        if r < 0.5:
            return [area(seq, " ", "%s %s REPLACING ==X-A== BY ==X-B==." % (keyword, name))]
        if r < 0.55:
            return [area(seq, " ", "%s %s" % (keyword, name)),
                    area("", " ", "        REPLACING ==X-A== BY ==X-B==.")]
        if r < 0.6:
            return [area(seq, " ", "%s %s ." % (keyword, name))]
        if r < 0.67:
            return [area(seq, " ", "%s %s %s %s." % (keyword, name, rng.choice(["OF", "IN"]),
                                                    self.library))]
        if r < 0.72:
            return [area(seq, " ", "01 FILLER-%d PIC X. %s %s." % (number, keyword, name))]
        if r < 0.77:
            second = rng.choice(choices)
            return [area(seq, " ", "%s %s. %s %s." % (keyword, name, keyword, second))]
        if r < 0.82:
            return [area(seq, " ", "%s %s. *> COPY NOTHERE." % (keyword, name))]
        if r < 0.87:
            # Columns 73 to 80 are no part of the statement.
            return ["%-72s%s" % (area(seq, " ", "    " + keyword), "NOTHERE"),
                    area("", " ", "        %s." % name)]
        return [area(seq, " ", "%s %s." % (keyword, name))]

    def copybook(self, path, rank):
        rng = self.rng
        lines = [area("", "*", " %s, seed %d" % (path if not os.path.isabs(path) else
                                                  posixpath.basename(path), self.seed))]
        for i in range(rng.randint(1, 4)):
            if rng.random() < 0.4:
                lines += self.copy_lines(i + 1, rank)
            else:
                lines.append(area("", " ", "    05 F%d-%d PIC X(%d)." % (rank, i, i + 1)))
        return lines

    def program(self, index):
        rng = self.rng
        lines = [area("000100", " ", "IDENTIFICATION DIVISION."),
                 area("000200", " ", "PROGRAM-ID. PROG%d." % index),
                 area("", "*", " COPY NOTHERE."),
                 area("", " ", "DATA DIVISION."),
                 area("", " ", "WORKING-STORAGE SECTION.")]
        for i in range(rng.randint(1, 5)):
            lines += self.copy_lines(10 + i, len(self.books))
        lines += [area("", " ", "PROCEDURE DIVISION."), area("", " ", "    STOP RUN.")]
        return lines


def normalized(path, project):
    full = posixpath.normpath(posixpath.join(project.lower(), path.replace("\\", "/").lower()))
    return posixpath.relpath(full, project.lower())


def cobc_copybooks(project, program, dirs):
    command = ["cobc", "-E"] + [a for d in dirs for a in ("-I", d)] + [program]
    result = subprocess.run(command, cwd=project.project, capture_output=True, text=True,
                            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
    # cobc warns when a COPY ... OF names a library that does not hold the
    # copybook, and then looks for the name alone.
    stderr = "".join(line for line in result.stderr.splitlines(True)
                     if "library-name ignored" not in line)
    if result.returncode != 0 or stderr:
        return None, "cobc failed (%d): %s" % (result.returncode, stderr)
    names = set(re.findall(r'^#line \d+ "(.*)"$', result.stdout, re.M)) - {program}
    return {normalized(n, project.project) for n in names}, None


def vesk_copybooks(vesk, project, work):
    environment = {"COBCPY": ";".join(project.dirs), "TMPDIR": work}
    result = subprocess.run([vesk, "DEPMODE=compiler"], cwd=project.project,
                            capture_output=True, text=True, env=environment)
    if result.returncode != 0 or result.stdout or result.stderr:
        return None, "vesk failed or printed (%d):\n%s%s" % (result.returncode, result.stdout,
                                                             result.stderr)
    with open(os.path.join(project.project, "Makefile"), encoding="latin-1") as makefile:
        section = makefile.read().split("\n###\n", 1)[1]
    found = {}
    for line in section.splitlines():
        target, _, deps = line.partition(":")
        found[target.strip()[:-4] + ".cbl"] = {normalized(d, project.project)
                                                for d in deps.split()}
    return found, None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("vesk")
    parser.add_argument("count", nargs="?", type=int, default=40)
    parser.add_argument("seed", nargs="?", type=int, default=1)
    parser.add_argument("--work", help="directory for the projects (default: a new one)")
    args = parser.parse_args()
    if shutil.which("cobc") is None:
        print("cobc is not installed: skipped")
        return 77
    vesk = os.path.abspath(args.vesk)
    work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix="vesk-cobol.")
    os.makedirs(work, exist_ok=True)
    if not knows_depmode(vesk, work):
        print("%s does not know DEPMODE: skipped" % vesk)
        return 77
    failed = statements = 0
    for seed in range(args.seed, args.seed + args.count):
        top = os.path.join(work, "project-%d" % seed)
        shutil.rmtree(top, ignore_errors=True)
        project = Project(top, seed)
        project.write()
        found, fault = vesk_copybooks(vesk, project, work)
        problems = [fault] if fault else []
        for program in project.programs if found is not None else []:
            expected, cobc_fault = cobc_copybooks(project, program, project.dirs)
            if cobc_fault:
                problems.append("%s: %s (a fault of this test)" % (program, cobc_fault))
                continue
            statements += len(expected)
            got = found.get(program, set())
            if got != expected:
                problems.append("%s:\n    only vesk: %s\n    only cobc: %s\n    cobc: %s"
                                % (program, sorted(got - expected), sorted(expected - got),
                                   sorted(expected)))
        if problems:
            failed += 1
            print("seed %d, kept in %s:\n  %s" % (seed, top, "\n  ".join(problems)))
        else:
            shutil.rmtree(top)
    print("%d projects (seeds %d to %d), %d copybooks reached: %d differ"
          % (args.count, args.seed, args.seed + args.count - 1, statements, failed))
    if not failed and not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
