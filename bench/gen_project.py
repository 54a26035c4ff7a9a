#!/usr/bin/env python3
"""Writes a C project of the DOS kind for the benchmarks.

    gen_project.py [options] PROJECT_DIR

The project directory gets the sources, most project headers and a makefile
whose CFLAGS holds -Iinc and -DMSDOS and whose dependency section (after
"###") is empty; inc/ gets the other project headers. A system include
directory (PROJECT_DIR-sys unless --sys-dir names another) gets small headers
with C library names and a few platform headers of thousands of lines. The
same arguments give the same bytes on every machine.

Standard output holds shell assignments for the tree, so that
eval "$(gen_project.py DIR)" sets them:

    PROJECT=...  INCLUDE=...  CPPFLAGS='-Iinc -DMSDOS'
    SOURCES=...  HEADERS=...  SYS_HEADERS=...  FILES=...

The benchmark compares the headers that several tools find for each source,
so every tree keeps to what an include scanner that reads #if as #ifdef and
matches symbols by prefix, a preprocessor, and a tool that reads each header
once all read alike:

- the only conditionals are #ifdef, #ifndef, #else, #endif and "#if 0", and
  no symbol that is tested is ever #undef'd;
- what a header includes never depends on the source that reaches it: its
  conditionals test MSDOS (defined for the whole run) or TRACE_ALL (never
  defined); the symbols that sources set for themselves (WANT_*) are tested
  in sources only;
- no defined name begins another (checked before anything is written);
- comments and string literals hold no "/*", "*/" or #define, and a comment
  holds an #include only as a whole line of a block comment;
- header names are unique over the three directories; a header includes only
  headers ranked below it (no cycles), headers in inc/ only headers of inc/
  and system headers, system headers only system headers; every include that
  is not switched off names a file of the tree.
"""

import argparse
import os
import random
import shlex
import sys

MODULES = ["acct", "bank", "chrt", "disk", "edit", "form", "grid", "info",
           "jobs", "kern", "logs", "mail", "note", "plot", "queu", "rule"]
LIBRARY = ["buf", "chr", "dat", "env", "fmt", "ini", "key", "lst", "map", "pth",
           "scr", "tab"]
# Small system headers, the lowest first: each includes only earlier ones.
SMALL_SYSTEM = ["stddef.h", "stdarg.h", "limits.h", "float.h", "errno.h",
                "assert.h", "ctype.h", "string.h", "stdlib.h", "stdio.h",
                "time.h", "math.h", "locale.h", "signal.h", "setjmp.h",
                "fcntl.h", "io.h", "malloc.h", "process.h", "conio.h", "dos.h",
                "bios.h", "graph.h", "search.h"]
# Platform headers, the largest first.
PLATFORM = ["osapi.h", "oswin.h", "osnet.h", "osdb.h", "osaud.h", "osvid.h",
            "osprn.h", "ostty.h"]
# The share of the module headers that include each platform header but the
# smallest, which every source reaches through common.h.
PLATFORM_REACH = [0.1, 0.2, 0.4, 0.5, 0.6, 0.6, 0.6]
# Words of macro names: none begins with H, so no name of a file begins with
# its guard, STEM_H.
NAME_WORDS = ["BASE", "CAP", "DIM", "EDGE", "FLAG", "GAP", "KIND", "LEN",
              "MARK", "NUM", "OFS", "PAD", "RATE", "SLOT", "TAG", "UNIT", "VAL",
              "WRAP", "ZONE"]
VERBS = ["add", "bind", "copy", "drop", "emit", "fill", "grow", "join", "keep",
         "link", "move", "next", "open", "pack", "read", "seek", "take", "undo",
         "view", "walk"]
NOUNS = ["account", "balance", "block", "cursor", "device", "field", "folder",
         "header", "ledger", "margin", "packet", "record", "screen", "sector",
         "status", "table", "ticket", "total", "volume", "window"]
TYPES = ["int", "long", "short", "unsigned", "unsigned char", "unsigned long",
         "char *", "const char *", "void *"]

CFLAGS_SYMBOL = "MSDOS"
WANT_SYMBOLS = ["WANT_WIN", "WANT_NET", "WANT_DB", "WANT_AUD", "WANT_VID",
                "WANT_PRN", "WANT_TTY"]
NEVER_DEFINED = "TRACE_ALL"


class Header:
    def __init__(self, name, place, rank):
        self.name = name          # file name, unique in the tree
        self.place = place        # "project", "inc" or "sys"
        self.rank = rank          # includes go to lower ranks only
        self.stem = name[:-2].upper()
        self.guarded = True
        self.length = 0           # lines to write
        self.includes = []        # (header, "q" or "a")
        self.msdos_choice = None  # (header under MSDOS, header otherwise)


def levels(group):
    """A group's headers in three levels of 40%, 35% and 25%; a header
    includes headers of the level below its own, so the number of headers a
    source reaches stays near that of real code."""
    size = len(group)
    cuts = [0, round(size * 0.4), round(size * 0.75), size]
    return [group[cuts[level]:cuts[level + 1]] for level in range(3)]


def level_below(group, header):
    parts = levels(group)
    for level, part in enumerate(parts):
        if header in part:
            return parts[level - 1] if level > 0 else []
    return []


class Project:
    def __init__(self, args):
        self.args = args
        self.random = random.Random(args.seed)
        self.names = []   # every symbol a #define line defines
        self.serial = 0   # numbers names unique across the tree
        self.eol = "\r\n" if args.crlf else "\n"

    # Small random choices.

    def around(self, mean):
        """A count near the mean, never negative."""
        whole = int(mean) + (1 if self.random.random() < mean - int(mean) else 0)
        return max(0, whole + self.random.choice([-1, 0, 0, 1]))

    def lines_near(self, typical):
        return max(8, int(self.random.triangular(typical * 0.3, typical * 2.2, typical * 0.8)))

    def pick(self, group, count):
        return self.random.sample(group, min(len(group), count))

    def phrase(self, least, most):
        return " ".join(self.random.choice(NOUNS)
                        for _ in range(self.random.randint(least, most)))

    def new_name(self, stem):
        self.serial += 1
        name = "%s_%s_%06d" % (stem, self.random.choice(NAME_WORDS), self.serial)
        self.names.append(name)
        return name

    def new_function(self, stem):
        self.serial += 1
        return "%s_%s%d" % (stem.lower(), self.random.choice(VERBS), self.serial)

    # The include graph.

    def plan(self):
        args = self.args
        platform_sizes = args.big_sys[:min(len(PLATFORM), args.sys_headers)]
        small_count = args.sys_headers - len(platform_sizes)
        small_names = SMALL_SYSTEM[:small_count]
        small_names += ["sys%03d.h" % index for index in range(len(small_names), small_count)]
        self.small = [Header(name, "sys", rank) for rank, name in enumerate(small_names)]
        self.platform = [Header(PLATFORM[index], "sys", small_count + index)
                         for index in range(len(platform_sizes))]
        for header in self.small:
            header.length = self.random.randint(30, 250)
            for target in self.pick(self.small[:header.rank], self.random.randint(0, 2)):
                header.includes.append((target, "a"))
        for index, header in enumerate(self.platform):
            header.length = platform_sizes[index]
            for target in self.pick(self.small[:8], 3):
                header.includes.append((target, "a"))
            if index + 1 < len(self.platform) and self.random.random() < 0.5:
                header.includes.append((self.platform[index + 1], "a"))
        by_name = {header.name: header for header in self.small}
        if "dos.h" in by_name and "io.h" in by_name:
            self.msdos_choice = (by_name["dos.h"], by_name["io.h"])
        else:
            self.msdos_choice = None

        # config.h, common.h and one header per module are always written;
        # the rest are numbered, 40% in inc/ and the others by module in the
        # project directory.
        self.modules = MODULES[:max(1, min(len(MODULES), args.sources))]
        fixed = 2 + len(self.modules)
        inc_count = max(1, round(args.headers * 0.4)) if args.headers > fixed else 0
        numbered = max(0, args.headers - fixed - inc_count)
        digits = max(3, len(str(max(inc_count, numbered))))

        self.inc = []
        for index in range(inc_count):
            word = LIBRARY[index % len(LIBRARY)]
            self.inc.append(Header("%s%0*d.h" % (word, digits, index // len(LIBRARY)),
                                   "inc", index))
        for header in self.inc:
            header.length = self.lines_near(args.header_lines)
            for target in self.pick(level_below(self.inc, header), self.around(args.fanout / 6)):
                header.includes.append((target, self.random.choice("qqqa")))
            if self.small and self.random.random() < 0.5:
                header.includes.append((self.random.choice(self.small), "a"))
            if self.random.random() < 0.04:
                # Unguarded: read again at every reach, so it holds nothing
                # that could not be read twice.
                header.guarded = False
                header.includes = []

        self.config = Header("config.h", "project", 0)
        self.config.length = 40
        self.common = Header("common.h", "project", 1)
        self.common.length = 60
        self.common.includes.append((self.config, "q"))
        self.common.includes += [(target, "a") for target in self.small[:3]]
        if self.platform:
            self.common.includes.append((self.platform[-1], "a"))
        self.common.msdos_choice = self.msdos_choice

        self.by_module = {module: [] for module in self.modules}
        self.numbered = []
        for index in range(numbered):
            module = self.modules[index % len(self.modules)]
            header = Header("%s%0*d.h" % (module, digits, len(self.by_module[module])),
                            "project", 2 + index)
            self.by_module[module].append(header)
            self.numbered.append(header)
        for header in self.numbered:
            header.length = self.lines_near(args.header_lines)
            group = self.by_module[header.name[:4]]
            targets = self.pick(level_below(group, header), self.around(args.fanout / 6))
            other = levels(self.by_module[self.random.choice(self.modules)])[0]
            if other and other[0] not in group and self.random.random() < 0.1:
                targets.append(self.random.choice(other))
            header.includes += [(target, "q") for target in targets]
            if self.inc and self.random.random() < 0.5:
                header.includes.append((self.random.choice(self.inc), self.random.choice("qa")))
            if self.small and self.random.random() < 0.3:
                header.includes.append((self.random.choice(self.small), "a"))

        self.module_header = {}
        for index, module in enumerate(self.modules):
            header = Header(module + ".h", "project", 2 + numbered + index)
            header.length = self.lines_near(args.header_lines)
            header.includes.append((self.common, "q"))
            header.includes += [(target, "q") for target in self.pick(self.by_module[module], 2)]
            for platform, reach in zip(self.platform[:-1], PLATFORM_REACH):
                if self.random.random() < reach:
                    header.includes.append((platform, "a"))
            self.module_header[module] = header

    # File bodies.

    def include_line(self, target, form):
        line = '#include "%s"' % target.name if form == "q" else "#include <%s>" % target.name
        if self.random.random() < 0.1:
            line += "%s/* %s */" % (" " * self.random.randint(1, 6), self.phrase(1, 3))
        return line

    def comment(self, lines, title):
        lines.append("/* " + title)
        for _ in range(self.random.randint(1, 5)):
            lines.append(" * %s." % self.phrase(3, 9).capitalize())
        lines.append(" */")

    def defines(self, lines, stem):
        choice = self.random.random()
        name = self.new_name(stem)
        if choice < 0.55:
            lines.append("#define %s %d" % (name, self.random.randint(0, 65535)))
        elif choice < 0.75:
            lines.append('#define %s "%s"' % (name, self.phrase(1, 3)))
        elif choice < 0.9:
            lines.append("#define %s(x, y) ((x) < (y) ? (y) : (x))" % name)
        else:
            lines += ["#define %s(r) \\" % name,
                      "    do { (r)->size = 0; \\",
                      "         (r)->link = 0; } while (0)"]

    def declaration(self, stem):
        kind = self.random.choice(TYPES)
        gap = "" if kind.endswith("*") else " "
        parameters = ", ".join(
            "%s%sp%d" % (parameter, "" if parameter.endswith("*") else " ", index)
            for index, parameter in enumerate(self.pick(TYPES, self.random.randint(0, 3))))
        return "extern %s%s%s(%s);" % (kind, gap, self.new_function(stem), parameters or "void")

    def record(self, lines, stem):
        self.serial += 1
        tag = "%s_rec%d" % (stem.lower(), self.serial)
        lines.append("struct %s {" % tag)
        for index in range(self.random.randint(2, 6)):
            kind = self.random.choice(TYPES)
            gap = "" if kind.endswith("*") else " "
            lines.append("    %s%s%s%d;" % (kind, gap, self.random.choice(NOUNS), index))
        lines.append("};")

    def header_body(self, lines, header, length):
        platform = header in self.platform
        while len(lines) < length:
            choice = self.random.random()
            if choice < (0.4 if platform else 0.25):
                self.defines(lines, header.stem)
            elif choice < 0.6:
                lines.append(self.declaration(header.stem))
            elif choice < 0.7 and header.guarded:
                self.record(lines, header.stem)
            elif choice < 0.76:
                self.serial += 1
                lines.append("extern long %s_%s%d;" % (header.stem.lower(),
                                                       self.random.choice(NOUNS), self.serial))
            elif choice < 0.85:
                self.comment(lines, self.phrase(2, 4).capitalize())
            elif choice < 0.88 and header.guarded:
                # Both branches define names that nothing tests.
                lines.append("#ifdef " + CFLAGS_SYMBOL)
                self.defines(lines, header.stem)
                lines.append("#else")
                self.defines(lines, header.stem)
                lines.append("#endif")
            else:
                lines.append("")

    def header_text(self, header):
        lines = []
        self.comment(lines, "%s: %s" % (header.name, self.phrase(1, 3)))
        guard = header.stem + "_H"
        if header.guarded:
            lines += ["#ifndef " + guard, "#define " + guard]
            self.names.append(guard)
        lines.append("")
        if header is self.config:
            lines += ["#define CONFIG_RELEASE 4", "#define CONFIG_LEVEL 2"]
            self.names += ["CONFIG_RELEASE", "CONFIG_LEVEL"]
        lines += [self.include_line(target, form) for target, form in header.includes]
        if header.msdos_choice:
            chosen, other = header.msdos_choice
            lines += ["#ifdef " + CFLAGS_SYMBOL, "#include <%s>" % chosen.name, "#else",
                      "#include <%s>" % other.name, "#endif"]
        if header.place == "sys" and header.guarded and self.random.random() < 0.5:
            lines += ["", "#ifndef NULL", "#define NULL ((void *)0)", "#endif"]
        if header.place != "sys" and header.includes and self.random.random() < 0.1:
            lines += ["#ifdef " + NEVER_DEFINED, self.include_line(*header.includes[0]),
                      "#endif"]
        lines.append("")
        self.header_body(lines, header, max(len(lines) + 4, header.length - 2))
        if header.guarded:
            lines += ["", "#endif /* %s */" % guard]
        return lines

    def function(self, lines, stem):
        name = self.new_function(stem)
        lines += ["", "/* %s: %s. */" % (name, self.phrase(3, 7)),
                  "int %s(int count, char *data)" % name, "{", "    int i, sum = 0;", ""]
        for _ in range(self.random.randint(2, 8)):
            choice = self.random.random()
            if choice < 0.3:
                lines += ["    for (i = 0; i < count; i++) {",
                          "        if (data[i] == %d)" % self.random.randint(0, 127),
                          "            break;",
                          "        sum += data[i] * %d;" % self.random.randint(2, 9), "    }"]
            elif choice < 0.5:
                lines += ["    if (sum > %d)" % self.random.randint(10, 9999),
                          "        sum = %s(sum, data);" % self.new_function(stem)]
            elif choice < 0.62:
                lines += ["    /* %s" % self.phrase(3, 7), "       %s. */" % self.phrase(2, 6)]
            elif choice < 0.72:
                lines.append("    sum ^= count >> %d;  // %s" % (self.random.randint(1, 7),
                                                                 self.phrase(1, 4)))
            elif choice < 0.86:
                lines += ["    switch (count % 3) {", "    case 0: sum++; break;",
                          "    case 1: sum--; break;", "    default: break;", "    }"]
            else:
                lines.append("    count = count * %d + %d;" % (self.random.randint(2, 9),
                                                                self.random.randint(0, 99)))
        lines += ["    return sum;", "}"]

    def source_text(self, name, module):
        args = self.args
        stem = name[:-2].upper()
        lines = []
        self.comment(lines, "%s: the %s module, %s" % (name, module, self.phrase(2, 4)))
        lines.append("")
        # A source may switch on a platform header that it includes further
        # down.
        wanted = [(WANT_SYMBOLS[index], platform)
                  for index, (platform, reach) in enumerate(zip(self.platform[:-1],
                                                                PLATFORM_REACH))
                  if self.random.random() < reach * 0.3]
        lines += ["#define " + symbol for symbol, _ in wanted]
        lines += [self.include_line(target, "a")
                  for target in self.pick(self.small, self.random.randint(1, 3))]
        if self.random.random() < 0.95:
            lines.append('#include "common.h"')
        if self.random.random() < 0.9:
            lines.append('#include "%s"' % self.module_header[module].name)
        own = self.by_module.get(module, [])
        chosen = []
        for _ in range(max(0, self.around(args.fanout) - 4)):
            choice = self.random.random()
            if choice < 0.7 and own:
                chosen.append(self.random.choice(own))
            elif choice < 0.85 and self.numbered:
                chosen.append(self.random.choice(self.numbered))
            elif self.inc:
                chosen.append(self.random.choice(self.inc))
        for target in chosen:
            form = "q" if target.place == "project" else self.random.choice("qa")
            lines.append(self.include_line(target, form))
        guarded = [target for target in chosen if target.guarded]
        if guarded and self.random.random() < 0.2:
            # An include guarded again from outside, as older code does.
            target = self.random.choice(guarded)
            lines += ["#ifndef %s_H" % target.stem, '#include "%s"' % target.name, "#endif"]
        for symbol, platform in wanted:
            lines += ["#ifdef " + symbol, "#include <%s>" % platform.name, "#endif"]
        if self.msdos_choice and self.random.random() < 0.2:
            chosen_header, other = self.msdos_choice
            lines += ["#ifdef " + CFLAGS_SYMBOL, "#include <%s>" % chosen_header.name,
                      "#else", "#include <%s>" % other.name, "#endif"]
        if own and self.random.random() < 0.15:
            lines += ["#if 0", '#include "%s"' % self.random.choice(own).name, "#endif"]
        if own and self.random.random() < 0.15:
            lines += ["/* No longer needed:", '#include "%s"' % self.random.choice(own).name,
                      "*/"]
        if self.inc and self.random.random() < 0.1:
            lines += ["#ifdef " + NEVER_DEFINED,
                      '#include "%s"' % self.random.choice(self.inc).name, "#endif"]
        lines.append("")
        for _ in range(self.random.randint(1, 4)):
            self.defines(lines, stem)
        lines += ["", "static int %s_calls;" % stem.lower()]
        length = self.lines_near(args.source_lines)
        while len(lines) < length:
            self.function(lines, stem)
        return lines

    def makefile_text(self):
        return ["# BENCH.EXE: %d generated C sources." % self.args.sources,
                "# vesk writes SRCS, OBJS, HDRS, EXTHDRS and the lines after ###.",
                "",
                "PROGRAM = bench.exe",
                "CC      = cl",
                "CFLAGS  = -AL -W3 -Iinc -D" + CFLAGS_SYMBOL,
                "",
                "SRCS    =",
                "OBJS    =",
                "HDRS    =",
                "EXTHDRS =",
                "",
                "$(PROGRAM): $(OBJS)",
                "\tlink $(OBJS), $(PROGRAM);",
                "",
                ".c.obj:",
                "\t$(CC) $(CFLAGS) -c $*.c",
                "",
                "###"]

    # The tree.

    def check_names(self):
        """A scanner that matches symbols by their beginning must see what a
        compiler sees: no defined name may begin another."""
        names = sorted(set(self.names))
        for shorter, longer in zip(names, names[1:]):
            if longer.startswith(shorter):
                sys.exit("gen_project.py: %s begins %s" % (shorter, longer))

    def write(self, path, lines):
        with open(path, "w", encoding="ascii", newline="") as out:
            out.write(self.eol.join(lines) + self.eol)

    def run(self):
        args = self.args
        for directory in (args.project_dir, args.sys_dir):
            if os.path.isdir(directory) and os.listdir(directory):
                sys.exit("gen_project.py: %s is not empty" % directory)
        self.names += [CFLAGS_SYMBOL, NEVER_DEFINED, "NULL"] + WANT_SYMBOLS
        self.plan()
        files = []
        for header in self.small + self.platform:
            files.append((os.path.join(args.sys_dir, header.name), self.header_text(header)))
        for header in self.inc:
            files.append((os.path.join(args.project_dir, "inc", header.name),
                          self.header_text(header)))
        project_headers = [self.config, self.common] + self.numbered + \
            list(self.module_header.values())
        for header in project_headers:
            files.append((os.path.join(args.project_dir, header.name), self.header_text(header)))
        digits = max(4, len(str(args.sources - 1)))
        for index in range(args.sources):
            module = self.modules[index * len(self.modules) // args.sources]
            name = "%s%0*d.c" % (module, digits, index)
            files.append((os.path.join(args.project_dir, name), self.source_text(name, module)))
        files.append((os.path.join(args.project_dir, "Makefile"), self.makefile_text()))
        self.check_names()
        os.makedirs(os.path.join(args.project_dir, "inc"), exist_ok=True)
        os.makedirs(args.sys_dir, exist_ok=True)
        for path, lines in files:
            self.write(path, lines)
        for key, value in [("PROJECT", os.path.abspath(args.project_dir)),
                           ("INCLUDE", os.path.abspath(args.sys_dir)),
                           ("CPPFLAGS", "-Iinc -D" + CFLAGS_SYMBOL),
                           ("SOURCES", str(args.sources)),
                           ("HEADERS", str(len(self.inc) + len(project_headers))),
                           ("SYS_HEADERS", str(len(self.small) + len(self.platform))),
                           ("FILES", str(len(files)))]:
            print("%s=%s" % (key, shlex.quote(value)))


def line_counts(text):
    try:
        counts = [int(word) for word in text.split(",") if word.strip()]
    except ValueError:
        raise argparse.ArgumentTypeError("line counts separated by commas")
    if any(count < 10 for count in counts):
        raise argparse.ArgumentTypeError("a platform header has at least 10 lines")
    return sorted(counts, reverse=True)


def main():
    parser = argparse.ArgumentParser(
        prog="gen_project.py",
        description="Writes a C project of the DOS kind (sources, headers in the project "
                    "directory and in inc/, a makefile ending in ###) and a system include "
                    "directory, the same for the same arguments.")
    parser.add_argument("project_dir", help="the project directory (new or empty)")
    parser.add_argument("--sys-dir", help="the system include directory (default: "
                                          "PROJECT_DIR-sys)")
    parser.add_argument("--sources", type=int, default=500, help="C sources (default 500)")
    parser.add_argument("--headers", type=int, default=200,
                        help="project headers, 40%% of them in inc/; config.h, common.h and "
                             "one per module (up to 16) are always written (default 200)")
    parser.add_argument("--sys-headers", type=int, default=24,
                        help="system headers, the platform headers included (default 24)")
    parser.add_argument("--big-sys", type=line_counts, default=[20000, 6000, 2000],
                        metavar="LINES,...",
                        help="line counts of the platform headers (default 20000,6000,2000)")
    parser.add_argument("--fanout", type=float, default=8,
                        help="mean #include lines per source; a project header has a sixth "
                             "of it (default 8)")
    parser.add_argument("--source-lines", type=int, default=250,
                        help="typical lines of a source (default 250)")
    parser.add_argument("--header-lines", type=int, default=120,
                        help="typical lines of a project header (default 120)")
    parser.add_argument("--crlf", action="store_true", help="end lines with CR LF")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    args = parser.parse_args()
    if args.sources < 1 or args.headers < 0 or args.sys_headers < 0:
        parser.error("--sources must be at least 1, --headers and --sys-headers at least 0")
    if args.sys_dir is None:
        args.sys_dir = args.project_dir.rstrip("/") + "-sys"
    Project(args).run()


if __name__ == "__main__":
    main()
