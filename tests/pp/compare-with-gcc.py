#!/usr/bin/env python3
"""Compares the #if evaluation of the C preprocessor engine with gcc's.

Generates random cases, each a few macro definitions and one #if expression
over them (object-like and function-like macros, nested calls, defined, every
operator, signed and unsigned operands, character constants, and some
expressions that cannot be evaluated), writes them all to one C file, and runs
both gcc (-E -undef -nostdinc -std=gnu17) and the engine's test driver
(pp_eval) on it. gcc's verdict on a case is "error" when it reports an error
after the case's opening #warning (gcc's diagnostics come in the order of the
file, but the line it names can be another case's), otherwise the branch it
kept. Every case must get
the same verdict from both. Exit status 0 when all agree, 1 otherwise.

Where the engine differs from gcc by choice, the verdict follows the engine:
an integer constant too large for uintmax_t cannot be evaluated (gcc warns
and truncates it), and a case where ## makes no valid token is left out (gcc
reports an error; the engine keeps both tokens and goes on).

  compare-with-gcc.py PP_EVAL [--count N] [--seed S] [--gcc GCC] [--keep FILE]
"""
import argparse
import random
import re
import subprocess
import sys
import tempfile

INT_SUFFIXES = ["", "", "", "u", "U", "l", "L", "ll", "LL", "ul", "lu", "ULL", "llu", "Ul"]
CHARS = ["'a'", "'0'", "'\\n'", "'\\0'", "'\\377'", "'\\x41'", "'\\xff'", "'\\\\'", "'\\''",
         "'ab'", "'abcd'", "'\\1\\2'", "'\\177'", "'\\200'", "L'a'", "L'\\xffffffff'",
         "L'\\377'", "u'\\xffff'", "u'a'", "U'\\xffffffff'", "U'z'", "'\\e'", "'\\t'",
         "'\\u00e9'", "'\\x80\\x80\\x80\\x80'", "'\"'", "'?'"]
BINARY = ["*", "/", "%", "+", "-", "<<", ">>", "<", ">", "<=", ">=", "==", "!=", "&", "^",
          "|", "&&", "||", ","]
UNARY = ["-", "+", "~", "!"]
BAD = ["1.0", "\"s\"", "=", "1e3", "#", "@", "[", "++", "0x", "08"]


class Case:
    def __init__(self, rng):
        self.rng = rng
        # Half the cases hold nothing meant to fail, so most of them have a value.
        self.clean = rng.random() < 0.5
        self.objects = ["O%d" % index for index in range(rng.randint(0, 4))]
        self.functions = []  # (name, parameters, variadic)
        for index in range(rng.randint(0, 3)):
            count = rng.choice([0, 1, 1, 2, 2, 3])
            variadic = rng.random() < 0.15
            params = ["p%d" % number for number in range(count)]
            self.functions.append(("F%d" % index, params, variadic))
        self.undefined = ["U0", "U1", "true", "false", "sizeof_"]
        self.defines = []

    def integer(self):
        rng = self.rng
        kind = rng.random()
        if kind < 0.45:
            value = rng.choice([0, 1, 2, 3, 7, 10, 63, 64, 65, 100, 255, 256, 1000])
        elif kind < 0.6:
            value = rng.choice([2**31 - 1, 2**31, 2**32, 2**63 - 1, 2**63, 2**64 - 1])
        else:
            value = rng.randint(0, 2**rng.randint(1, 64) - 1)
        form = rng.random()
        if form < 0.6:
            text = str(value)
        elif form < 0.8:
            text = rng.choice(["0x%x", "0X%X"]) % value
        elif form < 0.9:
            text = "0%o" % value
        else:
            text = "0b" + bin(value)[2:]
        return text + rng.choice(INT_SUFFIXES)

    def leaf(self):
        rng = self.rng
        kind = rng.random()
        if kind < 0.45:
            return self.integer()
        if kind < 0.55:
            return rng.choice(CHARS)
        if kind < 0.72 and self.objects:
            return rng.choice(self.objects)
        if kind < 0.82:
            name = rng.choice(self.objects + self.undefined + [f[0] for f in self.functions])
            return rng.choice(["defined %s", "defined(%s)", "defined ( %s )", "!defined %s"]) % name
        if kind < 0.86:
            return rng.choice(self.undefined)
        if kind < 0.87 and not self.clean:
            return rng.choice(BAD)
        if self.functions:
            return self.call(1)
        return self.integer()

    def call(self, depth):
        rng = self.rng
        name, params, variadic = rng.choice(self.functions)
        count = len(params) + (rng.randint(0, 2) if variadic else 0)
        if rng.random() < 0.05 and not self.clean:
            count += rng.choice([-1, 1])  # a wrong number of arguments
        args = [self.expression(depth - 1) if rng.random() < 0.9 else ""
                for _ in range(max(count, 0))]
        return "%s(%s)" % (name, ", ".join(args))

    def expression(self, depth):
        rng = self.rng
        if depth <= 0 or rng.random() < 0.25:
            return self.leaf()
        kind = rng.random()
        if kind < 0.15:
            return rng.choice(UNARY) + rng.choice(["", " "]) + self.expression(depth - 1)
        if kind < 0.6:
            space = rng.choice([" ", " ", ""])
            return "%s%s%s%s%s" % (self.expression(depth - 1), space, rng.choice(BINARY), space,
                                   self.expression(depth - 1))
        if kind < 0.72:
            return "%s ? %s : %s" % (self.expression(depth - 1), self.expression(depth - 1),
                                     self.expression(depth - 1))
        if kind < 0.9:
            return "(%s)" % self.expression(depth - 1)
        if self.functions:
            return self.call(depth)
        return self.leaf()

    def body(self, params, variadic):
        rng = self.rng
        saved = self.objects
        pieces = params + (["__VA_ARGS__"] if variadic else [])
        kind = rng.random()
        if pieces and kind < 0.1:
            return "%s ## %s" % (rng.choice(pieces), rng.choice(pieces + ["1", "u", "0x", "O"]))
        if pieces and kind < 0.15:
            return "#%s" % rng.choice(pieces)
        if pieces and kind < 0.25 and not self.clean:
            return "defined(%s)" % rng.choice(pieces)
        if kind < 0.3 and not self.clean:
            return rng.choice(["", "+", "&& 1", "(", "defined", ")", "1 ||"])
        # Parameters and other macros as operands.
        self.objects = saved + pieces * 3
        text = self.expression(3)
        self.objects = saved
        return text

    def render(self):
        rng = self.rng
        lines = []
        for name in self.objects:
            lines.append("#define %s %s" % (name, self.body([], False)))
        for name, params, variadic in self.functions:
            listed = params + (["..."] if variadic else [])
            lines.append("#define %s(%s) %s" % (name, ", ".join(listed),
                                                self.body(params, variadic)))
        if self.functions and rng.random() < 0.2:
            lines.append("#define G %s" % rng.choice(self.functions)[0])
            self.objects = self.objects + ["G"]
        lines.append("#if %s" % self.expression(rng.randint(1, 5)))
        return lines


def generate(count, seed):
    rng = random.Random(seed)
    lines = []
    cases = []  # (first line, #if line, last line, text)
    for _ in range(count):
        case = Case(rng)
        body = case.render()
        lines.append("#warning case %d" % len(cases))
        first = len(lines) + 1
        lines.extend(body)
        if_line = len(lines)
        number = len(cases)
        lines.extend(["T%d" % number, "#else", "F%d" % number, "#endif"])
        for name in case.objects + [f[0] for f in case.functions]:
            lines.append("#undef %s" % name)
        cases.append((first, if_line, len(lines), "\n".join(body)))
    return "\n".join(lines) + "\n", cases


def gcc_verdicts(gcc, path, cases):
    run = subprocess.run([gcc, "-E", "-P", "-undef", "-nostdinc", "-std=gnu17", "-x", "c", path],
                         capture_output=True, text=True)
    kept = set(run.stdout.split())
    errors = set()
    pastes = set()
    number = -1
    for line in run.stderr.splitlines():
        marker = re.search(r"warning: #warning case (\d+)\b", line)
        if marker:
            number = int(marker.group(1))
        elif re.search(r": error: pasting ", line):
            pastes.add(number)
        elif re.search(r": error: |: warning: integer constant is too large", line):
            errors.add(number)
    verdicts = []
    for number in range(len(cases)):
        if number in pastes:
            verdicts.append("skipped")
        elif number in errors:
            verdicts.append("error")
        elif "T%d" % number in kept:
            verdicts.append("true")
        elif "F%d" % number in kept:
            verdicts.append("false")
        else:
            verdicts.append("error")
    return verdicts


def engine_verdicts(driver, path, cases):
    run = subprocess.run([driver, path], capture_output=True, text=True, check=True)
    by_line = {}
    for line in run.stdout.splitlines():
        number, verdict = line.split()
        by_line[int(number)] = verdict
    verdicts = []
    for first, if_line, _, _ in cases:
        if any(by_line.get(line) == "error" for line in range(first, if_line)):
            verdicts.append("error")  # a definition the engine refused
        else:
            verdicts.append(by_line.get(if_line, "missing"))
    return verdicts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("driver")
    parser.add_argument("--count", type=int, default=400)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--gcc", default="gcc")
    parser.add_argument("--keep", help="also write the generated C file here")
    args = parser.parse_args()

    text, cases = generate(args.count, args.seed)
    if args.keep:
        with open(args.keep, "w") as kept:
            kept.write(text)
    with tempfile.NamedTemporaryFile("w", suffix=".c") as source:
        source.write(text)
        source.flush()
        expected = gcc_verdicts(args.gcc, source.name, cases)
        actual = engine_verdicts(args.driver, source.name, cases)

    mismatches = 0
    for number, case in enumerate(cases):
        if expected[number] not in (actual[number], "skipped"):
            mismatches += 1
            if mismatches <= 20:
                print("case %d: gcc says %s, the engine %s:\n%s\n" %
                      (number, expected[number], actual[number], case[3]))
    counts = {verdict: expected.count(verdict)
              for verdict in ("true", "false", "error", "skipped")}
    print("%d cases (gcc: %d true, %d false, %d errors; %d left out), %d disagree" %
          (len(cases), counts["true"], counts["false"], counts["error"], counts["skipped"],
           mismatches))
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
