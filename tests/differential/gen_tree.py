#!/usr/bin/env python3
"""Random C project trees on which vesk's compiler rules and gcc must agree.

    gen_tree.py [--seed N] [--without FEATURE,...] DIR   write one tree into DIR (new or empty)
    gen_tree.py --stats COUNT [--seed N]                  feature counts over COUNT trees

A tree is DIR/proj (the project: sources, headers, a makefile) beside DIR/sys and
sometimes DIR/sys2 (the directories of INCLUDE). DIR/tree.json describes it: the
CFLAGS directory options (-I, and in some trees -iquote, -isystem, -idirafter),
its other options (each as the makefile spells it and as gcc's words), the
INCLUDE directories, how DEPMODE is given, the sources.

    proj/*.c, proj/sub/*.c, proj/sub/deep/*.c  sources (vesk lists them with -r)
    proj/, proj/sub/, proj/sub/deep/           headers beside the sources
    proj/inc/, proj/inc/deep/, proj/lib/       headers of the CFLAGS directories
    sys/, sys/sys/, sys2/                      system headers (the INCLUDE directories)

What the trees hold: conditionals (#if/#ifdef/#ifndef/#elif/#else/#endif, nested)
whose expressions use defined, arithmetic, bitwise, shift, comparison, logical and ?:
operators, decimal, octal, hex and character constants with and without suffixes,
object-like and function-like macros (nested calls, a macro passed as an argument,
an alias of a function-like macro, a macro that names itself, ## and #), #undef
between includes, include guards of two forms and #pragma once, computed includes
("..." and <...> from object-like macros, from function-like ones, from #, chosen by
conditionals), -DNAME and -DNAME=VALUE in CFLAGS (also as -D NAME, /DNAME,
-dNAME, /dNAME, quoted in '...' or "..." or with backslashes before quotes, a
value with blanks, a header name in quotes or brackets that sources include as
a macro), -U and /U in CFLAGS, forced includes (-include, -fi=, /fi=, /FI),
-iquote, -isystem and -idirafter (joined or apart; a directory named in two
lists, an INCLUDE directory given as -I; headers of one name in several lists),
headers including headers with
names through subdirectories and "..", headers included again after their guard is
forgotten, cycles broken by guards, comments and strings that hide or fake include
lines, directives continued over lines, CR LF line ends.

Constraints, so that a C preprocessor (gcc, run once per source) and vesk's compiler
rules must find the same headers for every source:

  - Quoted includes. gcc looks beside the including file, then in the -iquote,
    -I, -isystem, INCLUDE and -idirafter directories (INCLUDE is given to gcc as
    -isystem after the tree's own; a -iquote or -I directory that one of the
    system lists names is searched only there); vesk looks beside the including
    file, then beside each file that included it up to the source, then in the same
    directories. For every quoted name N written in a file in directory D: either
    N is found beside D, or every directory X of the tree beside which N names a
    file gives the very file that gcc finds (so whatever chain of includers leads
    to the file, the search up the chain finds nothing else). A tree for
    DEPMODE = gcc (tree.json's depmode value is gcc in some case), where vesk
    looks as gcc does, is free of this: the includers' directories there may
    hold another file of the name.
    Angle includes search the same lists, less -iquote, in both, and are free.
  - Every name is found under the gcc rules, through the directory it was written
    for (the generator checks each name against the tree), except names in groups
    that are off whatever the symbols are (#if 0, #ifdef NEVER_*): those name
    missing files on purpose.
  - ".." in a name is taken lexically by vesk and through the file system by gcc.
    For every directory X of the tree, a name names a file beside X lexically
    exactly when it does through the file system.
  - All file and directory names are lower case and unique in content: gcc's
    #pragma once takes two files of the same size, time and bytes for one.
  - Cycles: a header includes headers of lower rank only, except for "back" includes
    whose target and every header on a path from the target back to the includer
    are guarded at their top (guard or #pragma once before any include). So when
    gcc opens a file that is already open in the chain its guard makes it empty,
    and vesk, which does not open it again, loses nothing. A guard is forgotten
    (#undef) only for headers on no cycle.
  - Expressions are always valid C where they are evaluated: function-like macros
    that #if lines call are defined by every source first and never #undef'd;
    value macros (V_*) always expand to a parenthesised or atomic expression whose
    value, when signed, is within +-256; every signed intermediate stays within
    +-2**50 (interval analysis on the expression), divisors are never zero
    (nonzero constants, or (E | 1)), shift counts are 0..7 and a left-shifted
    operand is never negative; identifiers with an empty value (flags F_*, guards)
    are tested only with defined, #ifdef and #ifndef. A division by zero appears
    only where C does not evaluate it (0 && ..., 1 || ..., 1 ? x : ...), and bad
    expressions only in groups that are off or in an #elif after a taken group.
  - Macro names never begin with '_' (gcc keeps __STDC__ and the like under
    -undef); gcc runs with -undef -nostdinc -std=gnu17, so nothing else is
    predefined and trigraphs are off.
  - In <...> built by macros, blanks stand only after '<' and before '>' (gcc drops
    those; inside a name it keeps them).
  - __has_include names a file that the include would find from the file that
    holds it (under the constraints of quoted includes above), or one that no
    directory holds; never in macro arguments.
  - No #line with a file name, no #include_next, no __VA_ARGS__.

One header reached under several spellings (./x.h, dir/../x.h, a -I spelled ./inc)
is one file: vesk must name it once in a line and once in HDRS or EXTHDRS.

The output is the same for the same seed and the same --without list on any machine.
"""

import argparse
import json
import os
import posixpath
import random
import sys
from collections import Counter

# Features that --without can switch off, to tell apart which part of the
# preprocessing a mismatch comes from.
FEATURES = {
    "paste": "the ## operator (CAT(V_, A))",
    "stringify": "the # operator (#include STR(a.h), XSTR(NAME))",
    "directive-comment-newline": "a block comment that continues a directive on the next line",
    "computed": "computed includes",
    "crlf": "files with CR LF line ends",
    "chain-names": "quoted names found through -I or INCLUDE from other directories",
    "bom": "files that begin with a UTF-8 byte-order mark",
    "gcc-order": "trees for DEPMODE = gcc, where the includers' directories may hold "
                 "another file of a quoted name",
    "has-include": "__has_include of names that are found and of names that are not",
    "gcc-dirs": "-iquote, -isystem and -idirafter in CFLAGS, joined or apart, and a -I "
                "directory that a system list (-isystem, INCLUDE, -idirafter) names again",
}

SUFFIXES = ["", "", "", "", "u", "U", "l", "L", "ul", "UL", "lu", "LL", "ll", "ull", "ULL",
            "LLU", "llu"]
CHAR_CONSTANTS = [("'a'", 97), ("'z'", 122), ("'0'", 48), ("'9'", 57), ("'A'", 65),
                  ("' '", 32), ("'\\n'", 10), ("'\\t'", 9), ("'\\0'", 0), ("'\\\\'", 92),
                  ("'\\''", 39), ("'\"'", 34), ("'\\x41'", 65), ("'\\101'", 65),
                  ("'\\x7f'", 127), ("'\\12'", 10), ("'?'", 63)]
# Closed boolean atoms on the edges of intmax_t and uintmax_t arithmetic and of
# the parts of an expression that C does not evaluate: (text, value).
SPECIAL_ATOMS = [
    ("(-1 < 0u)", 0), ("(0u - 1 > 0)", 1), ("(~0u == 0xffffffffffffffff)", 1),
    ("((0u - 1) / 2 == 9223372036854775807)", 1), ("(9223372036854775807 > 0)", 1),
    ("((-9223372036854775807 - 1) < 0)", 1), ("(-1 > 0u)", 1), ("(0 && (1 / 0))", 0),
    ("(1 || (2 % 0))", 1), ("(0 ? (1 / 0) : 3)", 3), ("(1 ? 4 : (1 / 0))", 4),
    ("(-7 / 2 == -3)", 1), ("(-7 % 2 == -1)", 1), ("(7 % -2 == 1)", 1),
    ("(0x7fffffffffffffff + 0 > 0)", 1), ("(1u << 63 > 0)", 1), ("((0 - 1u) >> 63)", 1),
    ("(-1 >> 1 == -1)", 1), ("(!0 + !1)", 1), ("(~0 == -1)", 1), ("(-0x8 == -8)", 1),
]
VALUE_NAMES = ["V_A", "V_B", "V_C", "V_D", "V_E", "V_F", "V_G", "V_H", "V_MODE", "V_LEVEL",
               "V_SIZE", "V_VER"]
FLAG_NAMES = ["F_DEBUG", "F_FAST", "F_DOS", "F_OLD", "F_NET", "F_GUI", "F_TEST", "F_WIDE"]
NEVER_NAMES = ["NEVER_SET", "NEVER_X", "NEVER_DEFINED_AT_ALL"]
# Lower-case identifiers in #if that are never macros: they count 0.
PLAIN_IDENTIFIERS = ["unknown_word", "nothing", "x", "off"]
FUNCTION_NAMES = ["ADD", "PICK", "NEG", "SEL", "TWICE", "IDENT", "CALL", "ZERO", "PLUS"]

HEADER_WORDS = ["defs", "config", "types", "util", "io", "mem", "list", "str", "err", "port",
                "cfg", "mode", "base", "os", "ver", "hash", "tab", "key", "win", "net"]
SYS_WORDS = ["stdio", "stddef", "string", "stdlib", "limits", "ctype", "errno", "time",
             "signal", "setjmp", "dos", "conio", "io", "malloc", "types"]
CODE_WORDS = ["count", "total", "buffer", "record", "index", "state", "field", "page",
              "port", "value"]

ID_BOUND = 256          # |value| of a value macro, when signed
LIMIT = 2 ** 50         # |value| of every signed intermediate
WORD = 2 ** 64          # uintmax_t arithmetic is modulo this
UNSIGNED_ATOMS = {"((0 - 1u) >> 63)"}


class Retry(Exception):
    """An expression left the bounds; the caller draws another."""


# ----------------------------------------------------------------------------
# Expressions: each node is text, its precedence and the interval of its value
# when it is evaluated signed (see the constraints above).

PREC = {"?:": 3, "||": 4, "&&": 5, "|": 6, "^": 7, "&": 8, "==": 9, "!=": 9, "<": 10, ">": 10,
        "<=": 10, ">=": 10, "<<": 11, ">>": 11, "+": 12, "-": 12, "*": 13, "/": 13, "%": 13}
UNARY_PREC = 14
PRIMARY = 15


class Expr:
    """exact is (value, unsigned) where the value does not depend on any
    macro, else None."""

    def __init__(self, text, prec, lo, hi, nonzero=False, exact=None):
        if lo < -LIMIT or hi > LIMIT:
            raise Retry()
        self.text, self.prec, self.lo, self.hi, self.nonzero = text, prec, lo, hi, nonzero
        self.exact = exact

    def at_least(self, prec):
        return self.text if self.prec >= prec else "(" + self.text + ")"

    def paren(self):
        return Expr("(" + self.text + ")", PRIMARY, self.lo, self.hi, self.nonzero, self.exact)


def c_value(value, unsigned):
    return (value % WORD, True) if unsigned else (value, False)


def exact_binary(op, a, b):
    """The value of a op b in the arithmetic of #if (intmax_t, uintmax_t)."""
    if op == "&&":
        if a is not None and a[0] == 0:
            return 0, False
        return None if a is None or b is None else (int(b[0] != 0), False)
    if op == "||":
        if a is not None and a[0] != 0:
            return 1, False
        return None if a is None or b is None else (int(b[0] != 0), False)
    if a is None or b is None:
        return None
    if op in ("<<", ">>"):
        left, unsigned = c_value(*a)
        count = b[0] % WORD
        return c_value(left << count if op == "<<" else left >> count, unsigned)
    unsigned = a[1] or b[1]
    x, y = c_value(a[0], unsigned)[0], c_value(b[0], unsigned)[0]
    if op in ("==", "!=", "<", ">", "<=", ">="):
        return int({"==": x == y, "!=": x != y, "<": x < y, ">": x > y, "<=": x <= y,
                    ">=": x >= y}[op]), False
    if op in ("/", "%"):
        quotient = abs(x) // abs(y)
        if (x < 0) != (y < 0):
            quotient = -quotient
        return c_value(quotient if op == "/" else x - quotient * y, unsigned)
    return c_value({"+": x + y, "-": x - y, "*": x * y, "&": x & y, "|": x | y,
                    "^": x ^ y}[op], unsigned)


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def bits_bound(*exprs):
    m = max(max(abs(e.lo), abs(e.hi)) for e in exprs)
    return 1 << m.bit_length()


def binary(op, left, right, rng):
    e = binary_bounds(op, left, right, rng)
    e.exact = exact_binary(op, left.exact, right.exact)
    return e


def binary_bounds(op, left, right, rng):
    p = PREC[op]
    gap = " " if rng.random() < 0.85 else ""
    if not gap and not (left.at_least(p).endswith(")") and right.at_least(p + 1).startswith("(")):
        gap = " "
    text = left.at_least(p) + gap + op + gap + right.at_least(p + 1)
    a, b = (left.lo, left.hi), (right.lo, right.hi)
    if op == "+":
        return Expr(text, p, a[0] + b[0], a[1] + b[1])
    if op == "-":
        return Expr(text, p, a[0] - b[1], a[1] - b[0])
    if op == "*":
        products = [x * y for x in a for y in b]
        return Expr(text, p, min(products), max(products))
    if op in ("/", "%"):
        if not right.nonzero:
            raise Retry()
        if op == "/":
            if b[0] > 0 or b[1] < 0:
                quotients = [trunc_div(x, y) for x in a for y in b]
                return Expr(text, p, min(quotients), max(quotients))
            m = max(abs(a[0]), abs(a[1]))
            return Expr(text, p, -m, m)
        m = max(abs(b[0]), abs(b[1])) - 1
        return Expr(text, p, -m if a[0] < 0 else 0, m if a[1] > 0 else 0)
    if op in ("<<", ">>"):
        if not (0 <= b[0] and b[1] <= 7):
            raise Retry()
        if op == "<<":
            if a[0] < 0:
                raise Retry()
            return Expr(text, p, a[0] << b[0], a[1] << b[1])
        return Expr(text, p, min(a[0] >> b[0], a[0] >> b[1]), max(a[1] >> b[0], a[1] >> b[1]))
    if op in ("&", "|", "^"):
        if a[0] >= 0 and b[0] >= 0:
            if op == "&":
                return Expr(text, p, 0, min(a[1], b[1]))
            return Expr(text, p, 0, bits_bound(left, right) - 1, op == "|" and right.nonzero)
        m = bits_bound(left, right)
        return Expr(text, p, -m, m - 1, op == "|" and right.nonzero)
    if op in ("==", "!=", "<", ">", "<=", ">=", "&&", "||"):
        return Expr(text, p, 0, 1)
    raise AssertionError(op)


def unary(op, child):
    e = unary_bounds(op, child)
    if child.exact is not None:
        value, unsigned = child.exact
        e.exact = (int(value == 0), False) if op == "!" else \
            c_value({"-": -value, "+": value, "~": ~value}[op], unsigned)
    return e


def unary_bounds(op, child):
    inner = child.at_least(UNARY_PREC)
    space = " " if inner[0] in "+-" or op == "-" and inner.startswith("-") else ""
    text = op + space + inner
    if op == "-":
        return Expr(text, UNARY_PREC, -child.hi, -child.lo, child.nonzero)
    if op == "+":
        return Expr(text, UNARY_PREC, child.lo, child.hi, child.nonzero)
    if op == "~":
        return Expr(text, UNARY_PREC, ~child.hi, ~child.lo)
    return Expr(text, UNARY_PREC, 0, 1)


def conditional(cond, yes, no):
    text = cond.at_least(4) + " ? " + yes.at_least(3) + " : " + no.at_least(3)
    exact = None
    if cond.exact is not None and yes.exact is not None and no.exact is not None:
        chosen = yes.exact if cond.exact[0] != 0 else no.exact
        exact = c_value(chosen[0], yes.exact[1] or no.exact[1])
    return Expr(text, 3, min(yes.lo, no.lo), max(yes.hi, no.hi), yes.nonzero and no.nonzero,
                exact)


class Vocabulary:
    """What the expressions of one tree may name, and the counters of features."""

    def __init__(self, rng, features, counts):
        self.rng, self.features, self.counts = rng, features, counts
        self.values = rng.sample(VALUE_NAMES, rng.randint(5, len(VALUE_NAMES)))
        self.flags = rng.sample(FLAG_NAMES, rng.randint(3, len(FLAG_NAMES)))
        self.guards = []         # every guard name, for defined()
        self.macro_names = []    # computed-include macro names, for defined()
        # Inside the arguments of a function-like macro, defined would meet
        # the expansion of its operand: none is written there.
        self.in_arguments = 0
        # Within a checked condition only leaves whose value is known are
        # written, so that the condition's truth is known.
        self.closed = 0
        # Max macro chains in the condition being written: one at most, so
        # that the expansion stays within its bound.
        self.heavy = 0
        # Gives a __has_include leaf for the file being written, when set.
        self.probe = None

    # -- leaves -------------------------------------------------------------

    def constant(self, value=None):
        rng = self.rng
        if value is None:
            value = rng.choice([0, 0, 1, 1, 1, 2, 3, 4, 5, 7, 8, 10, 15, 16, 20, 31, 100])
        suffix = rng.choice(SUFFIXES)
        form = rng.random()
        if form < 0.6 or value == 0:
            text = str(value)
            self.counts["const decimal"] += 1
        elif form < 0.8:
            text = rng.choice(["0x", "0X"]) + (format(value, "x") if rng.random() < 0.5
                                                else format(value, "X"))
            self.counts["const hex"] += 1
        else:
            text = "0" + format(value, "o")
            self.counts["const octal"] += 1
        if suffix:
            self.counts["const suffix"] += 1
        return Expr(text + suffix, PRIMARY, value, value, value != 0,
                    c_value(value, "u" in suffix.lower()))

    def char_constant(self):
        text, value = self.rng.choice(CHAR_CONSTANTS)
        self.counts["const char"] += 1
        return Expr(text, PRIMARY, value, value, value != 0, (value, False))

    def identifier(self):
        rng = self.rng
        r = rng.random()
        if r < 0.75 and not self.closed:
            self.counts["value macro in #if"] += 1
            return Expr(rng.choice(self.values), PRIMARY, -ID_BOUND, ID_BOUND)
        if r < 0.85:
            self.counts["function-like name without ( in #if"] += 1
            return Expr(rng.choice(FUNCTION_NAMES), PRIMARY, 0, 0, False, (0, False))
        self.counts["plain identifier in #if"] += 1
        return Expr(rng.choice(PLAIN_IDENTIFIERS + NEVER_NAMES), PRIMARY, 0, 0, False, (0, False))

    def defined(self):
        rng = self.rng
        pool = (self.values + self.flags + self.flags + self.guards + NEVER_NAMES +
                FUNCTION_NAMES[:3] + self.macro_names)
        name = rng.choice(pool)
        if self.closed:
            name = rng.choice(NEVER_NAMES + FUNCTION_NAMES[:3])
        self.counts["defined"] += 1
        form = rng.choice(["defined %s", "defined(%s)", "defined ( %s )", "defined(%s )"])
        exact = (0, False) if name in NEVER_NAMES else \
            (1, False) if name in FUNCTION_NAMES[:3] else None
        return Expr(form % name, PRIMARY, 0, 1, False, exact)

    def special(self):
        text, value = self.rng.choice(SPECIAL_ATOMS)
        self.counts["uintmax/unevaluated atom"] += 1
        return Expr(text, PRIMARY, value, value, value != 0, (value, text in UNSIGNED_ATOMS))

    def paste(self):
        self.counts["## in #if"] += 1
        name = self.rng.choice(self.values)
        return Expr("CAT(V_, %s)" % name[2:], PRIMARY, -ID_BOUND, ID_BOUND)

    def leaf(self):
        e = self.plain_leaf()
        r = self.rng.random()
        if r < 0.03:
            # A macro that expands to nothing stands before the leaf.
            self.counts["empty macro in #if"] += 1
            e.text = "EMPTY " + e.text
        elif r < 0.05 and len(e.text) > 3 and e.text[:2].isalpha():
            # A backslash-newline inside a token: the lines are joined first.
            self.counts["splice inside a token"] += 1
            e.text = e.text[:2] + "\\\n" + e.text[2:]
        return e

    def deep(self):
        """A call nested hundreds deep in its own argument, or a max macro
        nested up to 14 deep, whose expansion runs to hundreds of kilobytes:
        the expansion's bound counts the replacements and the text made, not
        what the nested arguments copy."""
        rng = self.rng
        if rng.random() < 0.7 or self.heavy:
            levels = rng.choice([1, 50, 400, 730, 1000, 1200])
            value = rng.randint(0, 9)
            self.counts["ID call nested %d deep" % levels] += 1
            text = "DEEP_ID(" * levels + str(value) + ")" * levels
        else:
            self.heavy += 1
            levels = rng.randint(2, 14)
            values = [rng.randint(0, 99) for _ in range(levels + 1)]
            self.counts["max macro nested %d deep" % levels] += 1
            text = str(values[0])
            for v in values[1:]:
                text = "DEEP_MAX(%s,%d)" % (text, v)
            value = max(values)
        return Expr(text, PRIMARY, value, value, value != 0, (value, False))

    def plain_leaf(self):
        if self.probe and not self.in_arguments and self.rng.random() < 0.06:
            return self.probe()
        if not self.in_arguments and self.rng.random() < 0.02:
            return self.deep()
        r = self.rng.random()
        if r < 0.3:
            return self.constant()
        if r < 0.38:
            return self.char_constant()
        if r < 0.68:
            return self.identifier()
        if r < 0.86 and not self.in_arguments:
            return self.defined()
        if r < 0.94 or "paste" not in self.features or self.closed:
            return self.special()
        return self.paste()

    # -- inner nodes --------------------------------------------------------

    def call(self, depth):
        self.in_arguments += 1
        try:
            return self.call_with_arguments(depth)
        finally:
            self.in_arguments -= 1

    def call_with_arguments(self, depth):
        rng = self.rng
        name = rng.choice(FUNCTION_NAMES)
        self.counts["function-like call in #if"] += 1
        e = self.call_bounds(name, depth)
        if e.exact is None and e.args:
            known = [a.exact for a in e.args]
            if all(k is not None for k in known):
                inner = e.inner
                if inner in ("ADD", "PLUS"):
                    e.exact = exact_binary("+", known[0], known[1])
                elif inner == "TWICE":
                    e.exact = exact_binary("+", known[0], known[0])
                elif inner == "NEG":
                    e.exact = c_value(-known[0][0], known[0][1])
                elif inner == "IDENT":
                    e.exact = known[0]
                elif inner == "SEL":
                    chosen = known[1] if known[0][0] != 0 else known[2]
                    e.exact = c_value(chosen[0], known[1][1] or known[2][1])
        return e

    def call_bounds(self, name, depth):
        """The call's text and bounds; args and inner (the macro that CALL
        calls) let the caller work out its exact value."""
        rng = self.rng
        if self.closed and name == "PICK":
            name = "ADD"   # PICK takes the larger or the smaller by source
        inner = name
        if name in ("ADD", "PLUS"):
            args = [self.expr(depth - 1), self.expr(depth - 1)]
            a, b = args
            if name == "PLUS":
                self.counts["alias of a function-like macro"] += 1
            e = Expr("%s(%s, %s)" % (name, a.text, b.text), PRIMARY, a.lo + b.lo, a.hi + b.hi)
        elif name == "PICK":
            args = [self.expr(depth - 1), self.expr(depth - 1)]
            a, b = args
            e = Expr("PICK(%s,%s)" % (a.text, b.text), PRIMARY, min(a.lo, b.lo), max(a.hi, b.hi))
            args = []
        elif name == "NEG":
            args = [self.expr(depth - 1)]
            a = args[0]
            e = Expr("NEG(%s)" % a.text, PRIMARY, -a.hi, -a.lo, a.nonzero)
        elif name == "SEL":
            args = [self.expr(depth - 1), self.expr(depth - 1), self.expr(depth - 1)]
            c, a, b = args
            e = Expr("SEL(%s, %s, %s)" % (c.text, a.text, b.text), PRIMARY,
                     min(a.lo, b.lo), max(a.hi, b.hi), a.nonzero and b.nonzero)
        elif name == "TWICE":
            args = [self.expr(depth - 1)]
            a = args[0]
            self.counts["function-like macro calling another"] += 1
            e = Expr("TWICE(%s)" % a.text, PRIMARY, 2 * a.lo, 2 * a.hi, a.nonzero)
        elif name == "IDENT":
            args = [self.expr(depth - 1)]
            a = args[0]
            e = Expr("IDENT( %s )" % a.text, PRIMARY, a.lo, a.hi, a.nonzero)
        elif name == "CALL":
            args = [self.expr(depth - 1)]
            a = args[0]
            inner = rng.choice(["NEG", "TWICE", "IDENT"])
            self.counts["macro name passed as an argument"] += 1
            lo, hi = {"NEG": (-a.hi, -a.lo), "TWICE": (2 * a.lo, 2 * a.hi),
                      "IDENT": (a.lo, a.hi)}[inner]
            e = Expr("CALL(%s, %s)" % (inner, a.text), PRIMARY, lo, hi, a.nonzero)
        else:
            self.counts["function-like call without arguments"] += 1
            e = Expr("ZERO()", PRIMARY, 0, 0, False, (0, False))
            args = []
        e.args, e.inner = args, inner
        if args and rng.random() < 0.05:
            self.counts["comment between a macro's name and its ("] += 1
            k = e.text.index("(")
            e.text = e.text[:k] + " /* c */ " + e.text[k:]
        return e

    def divisor(self, depth):
        if self.rng.random() < 0.5:
            return self.constant(self.rng.choice([1, 2, 3, 4, 7, 16]))
        e = self.expr(depth - 1)
        return binary("|", e, self.constant(1), self.rng).paren()

    def expr(self, depth):
        rng = self.rng
        if depth <= 0 or rng.random() < 0.25:
            return self.leaf()
        r = rng.random()
        if r < 0.5:
            op = rng.choice(list(PREC)[1:])
            left = self.expr(depth - 1)
            if op in ("/", "%"):
                right = self.divisor(depth)
            elif op in ("<<", ">>"):
                if op == "<<" and left.lo < 0:
                    left = binary("&", left, self.constant(rng.choice([7, 15, 255])), rng)
                right = (self.constant(rng.randint(0, 7)) if rng.random() < 0.6 else
                         binary("&", self.expr(depth - 1), self.constant(7), rng))
            else:
                right = self.expr(depth - 1)
            self.counts["operator " + op] += 1
            return binary(op, left, right, rng)
        if r < 0.62:
            op = rng.choice(["-", "+", "~", "!"])
            self.counts["unary " + op] += 1
            return unary(op, self.expr(depth - 1))
        if r < 0.72:
            self.counts["operator ?:"] += 1
            return conditional(self.expr(depth - 1), self.expr(depth - 1), self.expr(depth - 1))
        if r < 0.85:
            return self.call(depth)
        return self.expr(depth - 1).paren()

    def checked(self, depth):
        """A comparison of an expression that names no macro with its value
        (or a value next to it): its truth is known, so an include that it
        guards is read or not exactly when the expression is evaluated right."""
        rng = self.rng
        self.closed += 1
        try:
            e = self.expr(depth)
        finally:
            self.closed -= 1
        value, unsigned = e.exact
        op, delta = rng.choice([("==", 0), ("!=", 0), ("==", 1), ("!=", -1), ("<=", 0),
                                (">", 0), (">=", 1), ("<", 0)])
        target = (value + delta) % WORD if unsigned else value + delta
        if unsigned:
            literal = Expr("0x%xu" % target, PRIMARY, 0, 0, False, (target, True))
        elif target < 0:
            literal = unary("-", self.constant(-target))
        else:
            literal = self.constant(target)
            literal.exact = (target, False)
        # The bounds of a big unsigned value are not those of its signed
        # reading; a comparison gives 0 or 1 whatever they are.
        literal.lo = literal.hi = 0
        self.counts["condition of known truth"] += 1
        return binary(op, e, literal, rng)

    def compared_value(self):
        """A value macro against a value that it often has."""
        rng = self.rng
        self.counts["value macro compared with a value"] += 1
        name = Expr(rng.choice(self.values), PRIMARY, -ID_BOUND, ID_BOUND)
        op = rng.choice(["==", "==", "!=", "<", ">", ">=", "<="])
        return binary(op, name, self.constant(rng.choice([0, 1, 2, 3, 4, 5, 8, 10])), rng)

    def condition(self, depth=3, guards_include=False):
        """An #if or #elif expression; one that guards an include is more
        often of known truth, so that a fault in evaluating it shows."""
        rng = self.rng
        for _ in range(50):
            self.heavy = 0
            try:
                r = rng.random()
                if r < (0.45 if guards_include else 0.2):
                    e = self.checked(depth)
                    if rng.random() < 0.3:
                        e = binary(rng.choice(["&&", "||"]), e, self.expr(depth - 1), rng)
                    return e.text
                if r < 0.4:
                    return self.compared_value().text
                return self.expr(depth).text
            except Retry:
                continue
        return self.leaf().text

    def value(self):
        """The replacement of a value macro: an atom or a parenthesised
        expression whose signed value stays within ID_BOUND."""
        rng = self.rng
        r = rng.random()
        if r < 0.35:
            return self.constant().text
        if r < 0.45:
            return self.char_constant().text
        if r < 0.5:
            return "-" + self.constant(rng.randint(1, 20)).text
        other = rng.choice(self.values)
        k = rng.randint(-3, 3)
        if r < 0.65:
            self.counts["value macro naming another"] += 1
            return "(%s %s %d)" % (other, "+" if k >= 0 else "-", abs(k))
        if r < 0.72:
            return other
        if r < 0.8:
            return "(PICK(%s, %d))" % (other, rng.randint(0, 9))
        if r < 0.86:
            return "(ADD(%s, %d))" % (other, rng.randint(0, 3))
        if r < 0.93:
            return "(%s ? %d : %d)" % (other, rng.randint(0, 9), rng.randint(0, 9))
        return "(SEL(%s, %d, %d))" % (other, rng.randint(0, 9), rng.randint(0, 9))


# ----------------------------------------------------------------------------
# The file system of a tree, as planned (paths relative to the tree's top,
# '/' between components).

class Plan:
    def __init__(self):
        self.files = {}   # path -> File
        self.dirs = {""}

    def add_dir(self, path):
        while path and path not in self.dirs:
            self.dirs.add(path)
            path = posixpath.dirname(path)

    def exists_through_fs(self, directory, name):
        """Whether directory/name names a file when each component is
        looked up in turn, as the file system does ('..' of the real parent)."""
        parts = directory.split("/") if directory else []
        components = name.split("/")
        for i, component in enumerate(components):
            last = i == len(components) - 1
            if component in ("", "."):
                if last:
                    return False
                continue
            if component == "..":
                if not parts or last:
                    return False
                parts.pop()
                continue
            parts.append(component)
            path = "/".join(parts)
            if last:
                return path in self.files
            if path not in self.dirs:
                return False
        return False

    def exists_lexically(self, directory, name):
        path = posixpath.normpath(posixpath.join(directory, name))
        return not path.startswith("..") and path in self.files

    def resolve(self, directory, name):
        return posixpath.normpath(posixpath.join(directory, name))


class File:
    def __init__(self, path, kind):
        self.path = path                  # e.g. "proj/inc/types.h"
        self.dir = posixpath.dirname(path)
        self.kind = kind                  # "source", "header", "sys"
        self.rank = 0
        self.guard = "none"               # "ifndef", "if-not-defined", "pragma", "none"
        self.guard_name = None
        self.includes = []                # target File objects (forward and back)
        self.on_cycle = False
        self.crlf = False


# ----------------------------------------------------------------------------

class IncludeAtom(list):
    """The lines of an atom that includes a header."""


class TreeGenerator:
    def __init__(self, seed, features):
        self.seed = seed
        self.rng = random.Random(seed)
        self.features = features
        self.counts = Counter()
        self.plan = Plan()
        self.voc = Vocabulary(self.rng, features, self.counts)
        self.site = 0
        # Draws of their own, so that adding them left the other draws of a
        # seed as they were: the rule set, byte-order marks, a run under -x.
        self.side_rng = random.Random("side-%d" % seed)
        self.gcc_order = "gcc-order" in features and self.side_rng.random() < 0.4
        self.dirs_rng = random.Random("dirs-%d" % seed)

    # -- layout --------------------------------------------------------------

    def layout(self):
        rng, plan = self.rng, self.plan
        self.project_dirs = ["proj", "proj/sub"] + (["proj/sub/deep"] if rng.random() < 0.6 else [])
        self.include_dirs = ["proj/inc", "proj/lib"] if rng.random() < 0.8 else ["proj/inc"]
        extra = ["proj/inc/deep"]
        self.sys_dirs = ["sys"] + (["sys2"] if rng.random() < 0.4 else [])
        for d in self.project_dirs + self.include_dirs + extra + self.sys_dirs + ["sys/sys"]:
            plan.add_dir(d)
        self.all_dirs = sorted(d for d in plan.dirs if d)
        # How CFLAGS spells each -I directory: relative to the project directory.
        self.include_spellings = []
        for d in self.include_dirs:
            rel = posixpath.relpath(d, "proj")
            self.include_spellings.append(("./" + rel) if rng.random() < 0.15 else rel)
        self.dir_options = [("-I", d, spelled)
                            for d, spelled in zip(self.include_dirs, self.include_spellings)]
        self.dir_options_given = "gcc-dirs" in self.features and self.dirs_rng.random() < 0.4
        if self.dir_options_given:
            self.gcc_dir_options()

        def header_dirs_weights():
            dirs = [("proj", 4), ("proj/sub", 2), ("proj/inc", 4), ("proj/inc/deep", 1)]
            if "proj/sub/deep" in self.project_dirs:
                dirs.append(("proj/sub/deep", 1))
            if "proj/lib" in self.include_dirs:
                dirs.append(("proj/lib", 3))
            return dirs

        used = set()

        def new_file(directory, words, suffix, kind):
            for _ in range(100):
                word = rng.choice(words)
                base = word if rng.random() < 0.6 else "%s%d" % (word, rng.randint(1, 9))
                path = "%s/%s%s" % (directory, base, suffix)
                if path not in used:
                    used.add(path)
                    f = File(path, kind)
                    plan.files[path] = f
                    return f
            raise RuntimeError("no free name")

        self.sources = []
        for directory, count in [("proj", rng.randint(2, 5)), ("proj/sub", rng.randint(0, 2)),
                                 ("proj/sub/deep", rng.randint(0, 1))]:
            if directory in self.project_dirs:
                for _ in range(count):
                    self.sources.append(new_file(directory, ["main", "app", "calc", "init",
                                                             "run", "prog", "edit", "show"],
                                                 ".c", "source"))
        self.headers = []
        weights = header_dirs_weights()
        for _ in range(rng.randint(6, 18)):
            directory = rng.choices([d for d, _ in weights], [w for _, w in weights])[0]
            # Names recur across directories on purpose.
            self.headers.append(new_file(directory, HEADER_WORDS[:12], ".h", "header"))
        self.sys_headers = []
        sys_choices = self.sys_dirs + ["sys/sys"]
        for _ in range(rng.randint(3, 9)):
            directory = rng.choice(sys_choices)
            self.sys_headers.append(new_file(directory, SYS_WORDS, ".h", "sys"))
        for f in self.sources + self.headers + self.sys_headers:
            f.crlf = "crlf" in self.features and rng.random() < 0.12
        if self.dir_options_given:
            self.twin_headers(used)

    def twin_headers(self, used):
        """Headers of the name of another in a directory of the options or
        INCLUDE, so that the order of the lists decides which one a name
        finds (draws of their own)."""
        rng = self.dirs_rng
        places = list(dict.fromkeys(d for _, d, _ in self.dir_options)) + self.sys_dirs
        for _ in range(rng.randint(2, 6)):
            f = rng.choice(self.headers + self.sys_headers)
            directory = rng.choice([d for d in places if d != f.dir])
            path = "%s/%s" % (directory, posixpath.basename(f.path))
            if path in used:
                continue
            used.add(path)
            kind = "sys" if directory in self.sys_dirs else "header"
            twin = File(path, kind)
            twin.crlf = f.crlf
            self.plan.files[path] = twin
            (self.sys_headers if kind == "sys" else self.headers).append(twin)
            self.counts["header of the name of another, in another directory list"] += 1

    def gcc_dir_options(self):
        """Gives some -I directories as -iquote, -isystem or -idirafter, and
        names some directory twice, in two lists (draws of their own)."""
        rng, c = self.dirs_rng, self.counts
        kinds = ["-I", "-I", "-iquote", "-isystem", "-idirafter"]
        self.dir_options = [(rng.choice(kinds), d, spelled) for _, d, spelled in self.dir_options]
        # Only gcc drops a directory that a system list names again; under
        # DEPMODE = compiler each list is searched as given, so only gcc
        # trees repeat a directory.
        if self.gcc_order and rng.random() < 0.7:
            # An include directory given again in a later list.
            _, d, _ = rng.choice(self.dir_options)
            self.dir_options.append((rng.choice(["-I", "-iquote", "-isystem", "-idirafter"]), d,
                                     rng.choice(["", "./"]) + posixpath.relpath(d, "proj")))
        if self.gcc_order and rng.random() < 0.5:
            # An INCLUDE directory as -I, -iquote or -isystem: a system list
            # names it, so gcc searches it where INCLUDE places it.
            d = rng.choice(self.sys_dirs)
            self.dir_options.insert(rng.randint(0, len(self.dir_options)),
                                    (rng.choice(["-I", "-I", "-iquote", "-isystem"]), d,
                                     posixpath.relpath(d, "proj")))
        rng.shuffle(self.dir_options)
        for kind, _, _ in self.dir_options:
            c["directory option " + kind] += 1

    def dir_lists(self):
        """The -iquote, -I and system directories, as gcc searches them: a
        directory that a system list names is dropped from -iquote and -I."""
        def of(kind):
            return [d for k, d, _ in self.dir_options if k == kind]
        system = list(dict.fromkeys(of("-isystem") + self.sys_dirs + of("-idirafter")))
        quote = [d for d in of("-iquote") if d not in system]
        bracket = [d for d in of("-I") if d not in system]
        return quote, bracket, system

    def dir_option_words(self):
        """(makefile spelling, gcc's words) of each directory option."""
        out = []
        for kind, _, spelled in self.dir_options:
            if kind == "-I":
                out.append(("-I" + spelled, ["-I" + spelled]))
            elif self.dirs_rng.random() < 0.5:
                self.counts[kind + " joined"] += 1
                out.append((kind + spelled, [kind, spelled]))
            else:
                out.append((kind + " " + spelled, [kind, spelled]))
        return out

    # -- the include graph ----------------------------------------------------

    def graph(self):
        rng = self.rng
        order = self.sys_headers[:]
        rng.shuffle(order)
        project = self.headers[:]
        rng.shuffle(project)
        order += project
        for rank, f in enumerate(order):
            f.rank = rank
        for f in self.sources:
            f.rank = len(order) + 1
        for f in order:
            f.guard = rng.choices(["ifndef", "if-not-defined", "pragma", "none"],
                                  [5, 2, 3, 2])[0]
            if f.guard in ("ifndef", "if-not-defined"):
                f.guard_name = "G_" + f.path.replace("/", "_").replace(".", "_").upper()
                self.voc.guards.append(f.guard_name)
        for f in order + self.sources:
            if f.kind == "sys":
                lower = [g for g in self.sys_headers if g.rank < f.rank]
            else:
                lower = [g for g in order if g.rank < f.rank]
            want = rng.randint(2, 6) if f.kind == "source" else rng.randint(0, 4)
            f.includes = rng.sample(lower, min(want, len(lower)))
        # Back includes: closing a cycle, only through headers guarded at their top.
        guarded = [f for f in order if f.guard != "none" and f.kind != "sys"]
        for _ in range(rng.randint(0, 3)):
            if not guarded:
                break
            f, g = rng.choice(guarded), rng.choice(guarded)
            if g.rank < f.rank:
                f, g = g, f
            between = self.on_paths(g, f)
            if all(h.guard != "none" for h in between):
                f.includes.append(g)
                for h in between:
                    h.on_cycle = True
                self.counts["include closing a cycle"] += 1

    @staticmethod
    def on_paths(start, end):
        """The files on some include path from start to end, both included."""
        def closure(first, step):
            seen, stack = set(), [first]
            while stack:
                f = stack.pop()
                if f not in seen:
                    seen.add(f)
                    stack.extend(step(f))
            return seen

        everyone = closure(start, lambda f: f.includes)
        includers = {}
        for f in everyone:
            for g in f.includes:
                includers.setdefault(g, []).append(f)
        return (everyone & closure(end, lambda f: includers.get(f, []))) | {start, end}

    # -- names -----------------------------------------------------------------

    def search_list(self, form, directory):
        quote, bracket, system = self.dir_lists()
        if form == "q":
            return [directory] + quote + bracket + system
        return bracket + system

    def valid_name(self, form, directory, name, target):
        plan = self.plan
        if any(c.isupper() for c in name) or "//" in name or "/*" in name:
            return False
        for x in self.all_dirs:
            if plan.exists_through_fs(x, name) != plan.exists_lexically(x, name):
                return False
        found = next((x for x in self.search_list(form, directory)
                      if plan.exists_through_fs(x, name)), None)
        if found is None or plan.resolve(found, name) != target.path:
            return False
        if form == "q" and not plan.exists_through_fs(directory, name) and not self.gcc_order:
            for x in self.all_dirs:
                if plan.exists_through_fs(x, name) and plan.resolve(x, name) != target.path:
                    return False
        return True

    def spellings(self, form, directory, target):
        """The names by which a file in directory reaches target in form."""
        rng = self.rng
        names = []
        bases = self.search_list(form, directory)
        for base in bases:
            rel = posixpath.relpath(target.path, base)
            if rel.startswith("../") and base != directory and rng.random() < 0.9:
                continue
            names.append(rel)
            if not rel.startswith(".."):
                names.append("./" + rel)
            # A detour through a directory that exists.
            subdirs = [d for d in self.all_dirs if posixpath.dirname(d) == base]
            if subdirs:
                detour = posixpath.basename(rng.choice(subdirs))
                names.append(detour + "/../" + rel)
        return [n for n in dict.fromkeys(names) if self.valid_name(form, directory, n, target)]

    def name_for(self, f, target):
        """(form, name) for an include of target in f: quoted or angle."""
        rng = self.rng
        forms = ["a"] if f.kind == "sys" and target.kind == "sys" and rng.random() < 0.6 \
            else ["q", "a"]
        rng.shuffle(forms)
        for form in forms:
            names = self.spellings(form, f.dir, target)
            if "chain-names" not in self.features:
                names = [n for n in names if self.plan.exists_through_fs(f.dir, n)
                         or form == "a"]
            shadowed = [n for n in names if form == "q" and self.shadowed(f.dir, n)]
            if self.gcc_order and shadowed and self.side_rng.random() < 0.7:
                # The chain matters: beside an includer stands another file.
                name = self.side_rng.choice(shadowed)
                self.count_name(form, f.dir, name)
                return form, name
            if names:
                # Prefer the plain name beside the file or in a -I directory.
                name = names[0] if rng.random() < 0.5 else rng.choice(names)
                self.count_name(form, f.dir, name)
                return form, name
        rel = posixpath.relpath(target.path, f.dir)
        assert self.valid_name("q", f.dir, rel, target), (f.path, target.path, rel)
        self.count_name("q", f.dir, rel)
        return "q", rel

    def shadowed(self, directory, name):
        """Whether a quoted name that a file in directory does not find beside
        itself names another file beside some other directory of the tree."""
        plan = self.plan
        if plan.exists_through_fs(directory, name):
            return False
        found = next((x for x in self.search_list("q", directory)
                      if plan.exists_through_fs(x, name)), None)
        return found is not None and any(
            plan.exists_through_fs(x, name) and plan.resolve(x, name) !=
            plan.resolve(found, name) for x in self.all_dirs)

    def count_name(self, form, directory, name):
        c = self.counts
        c["include quoted" if form == "q" else "include angle"] += 1
        if ".." in name.split("/"):
            c["name with .."] += 1
        if "/" in name.replace("./", ""):
            c["name through a subdirectory"] += 1
        if form == "q" and not self.plan.exists_through_fs(directory, name):
            c["quoted name found through -I or INCLUDE"] += 1
            if self.shadowed(directory, name):
                c["quoted name that an includer's directory holds another file of"] += 1

    # -- file bodies -------------------------------------------------------------

    def include_atom(self, f, target):
        """Lines that include target."""
        rng, voc = self.rng, self.voc
        form, name = self.name_for(f, target)
        text = '"%s"' % name if form == "q" else "<%s>" % name
        if "computed" not in self.features or rng.random() < 0.72:
            return [self.directive("include", text)]
        self.site += 1
        macro = "HDR_%d" % self.site
        voc.macro_names.append(macro)
        r = rng.random()
        stem = name[:-2] if name.endswith(".h") else None
        if form == "a" and stem and r < 0.25:
            self.counts["computed <...> from a function-like macro"] += 1
            which = rng.choice(["SYSHDR", "SYSHDR2"])
            if which == "SYSHDR2":
                self.counts["computed <...> with blanks at its ends"] += 1
            return [self.directive("include", "%s(%s)" % (which, stem))]
        if form == "q" and "stringify" in self.features and r < 0.35:
            if rng.random() < 0.5:
                self.counts["computed \"...\" from # (STR)"] += 1
                return [self.directive("include", "STR(%s)" % name)]
            self.counts["computed \"...\" from # through a macro (XSTR)"] += 1
            return ["#undef %s" % macro, "#define %s %s" % (macro, name),
                    self.directive("include", "XSTR(%s)" % macro)]
        if r < 0.55:
            self.counts["computed include from a macro"] += 1
            return ["#undef %s" % macro, "#define %s %s" % (macro, text),
                    self.directive("include", macro)]
        if r < 0.7:
            self.counts["computed include through two macros"] += 1
            return ["#undef %s" % macro, "#undef %s_IN" % macro,
                    "#define %s_IN %s" % (macro, text), "#define %s %s_IN" % (macro, macro),
                    self.directive("include", macro)]
        # Chosen by conditionals: another header may be named in another branch.
        others = [g for g in self.allowed_targets(f) if g is not target]
        choices = [text]
        for g in rng.sample(others, min(len(others), rng.randint(1, 2))):
            form2, name2 = self.name_for(f, g)
            choices.append('"%s"' % name2 if form2 == "q" else "<%s>" % name2)
        rng.shuffle(choices)
        self.counts["computed include chosen by conditionals"] += 1
        lines = ["#undef %s" % macro]
        for i, choice in enumerate(choices):
            if i == 0:
                lines.append(self.directive("if", voc.condition(2)))
            elif i < len(choices) - 1 or rng.random() < 0.4:
                lines.append(self.directive("elif", voc.condition(2)))
            else:
                lines.append("#else")
            lines.append("#define %s %s" % (macro, choice))
        if not lines[-2].startswith("#else"):
            lines += ["#else", "#define %s %s" % (macro, choices[0])]
        lines += ["#endif", self.directive("include", macro)]
        return lines

    def allowed_targets(self, f):
        if f.kind == "sys":
            return [g for g in self.sys_headers if g.rank < f.rank]
        return [g for g in self.sys_headers + self.headers if g.rank < f.rank]

    @staticmethod
    def blank_outside_literals(text):
        """The position of the first blank of text that is not inside a
        character constant, or -1."""
        quote = None
        i = 0
        while i < len(text):
            c = text[i]
            if quote:
                if c == "\\":
                    i += 1
                elif c == quote:
                    quote = None
            elif c in "'\"":
                quote = c
            elif c == " ":
                return i
            i += 1
        return -1

    def directive(self, name, operand):
        """A directive line with the blanks, comments and continuations
        that C allows around its parts."""
        rng = self.rng
        lead = rng.choice(["", "", "", "", " ", "  ", "\t"])
        hash_gap = rng.choice(["", "", "", "", " ", "  ", "\t", "", "", "", "", "", " ", "",
                               "", "/**/", " /* c */ "])
        if hash_gap:
            self.counts["blanks after #"] += 1
        between = " " if name != "include" or rng.random() < 0.9 else ""
        if not between and not operand[0] in "\"<":
            between = " "
        line = "%s#%s%s%s%s" % (lead, hash_gap, name, between, operand)
        r = rng.random()
        if r < 0.08:
            line += " /* %s */" % rng.choice(CODE_WORDS)
            self.counts["comment after a directive"] += 1
        elif r < 0.12:
            line += " // %s" % rng.choice(CODE_WORDS)
            self.counts["comment after a directive"] += 1
        elif r < 0.16 and self.blank_outside_literals(operand) > 0 and name in ("if", "elif"):
            k = self.blank_outside_literals(operand)
            line = "%s#%s%s %s \\\n    %s" % (lead, hash_gap, name, operand[:k], operand[k + 1:])
            self.counts["directive continued over lines"] += 1
        elif r < 0.19 and self.blank_outside_literals(operand) > 0 and \
                name in ("if", "elif") and "directive-comment-newline" in self.features:
            k = self.blank_outside_literals(operand)
            line = "%s#%s%s %s /* %s\n   %s */ %s" % (lead, hash_gap, name, operand[:k],
                                                    rng.choice(CODE_WORDS),
                                                    rng.choice(CODE_WORDS), operand[k + 1:])
            self.counts["block comment continuing a directive"] += 1
        elif r < 0.21 and name == "include":
            line = "%s#%sinclude \\\n%s" % (lead, hash_gap, operand)
            self.counts["directive continued over lines"] += 1
        elif r < 0.23:
            line = "/* %s */ %s" % (rng.choice(CODE_WORDS), line.lstrip())
            self.counts["comment before a directive"] += 1
        elif r < 0.25:
            line = "/* %s\n   %s */ %s" % (rng.choice(CODE_WORDS), rng.choice(CODE_WORDS),
                                           line.lstrip())
            self.counts["comment over lines before a directive"] += 1
        return line

    def define_atom(self, f):
        rng, voc = self.rng, self.voc
        r = rng.random()
        if r < 0.5:
            name = rng.choice(voc.values)
            lines = ["#undef %s" % name] if rng.random() < 0.6 else []
            value = voc.value()
            if rng.random() < 0.08:
                value = "(%s + 1)" % name
                self.counts["value macro naming itself"] += 1
            self.counts["#define value macro"] += 1
            return lines + [self.directive("define", "%s %s" % (name, value))]
        if r < 0.7:
            name = rng.choice(voc.flags)
            self.counts["#define flag"] += 1
            return [self.directive("define", name + rng.choice(["", "", " 1", " /* on */"]))]
        if r < 0.78:
            # A value macro that becomes function-like for a while: as a plain
            # name in #if it then counts 0.
            name = rng.choice(voc.values)
            self.counts["value macro made function-like"] += 1
            return ["#undef %s" % name, "#define %s(x) ((x) + 1)" % name]
        name = rng.choice(voc.values + voc.flags)
        self.counts["#undef"] += 1
        return [self.directive("undef", name)]

    def noise_atom(self):
        rng = self.rng
        word = rng.choice(CODE_WORDS)
        missing = "missing_%d.h" % rng.randint(1, 99)
        r = rng.random()
        self.counts["hidden or fake include"] += 1
        if r < 0.2:
            return ["/* A retired include:", '#include "%s"' % missing, "*/"]
        if r < 0.35:
            return ['// #include "%s"' % missing]
        if r < 0.5:
            return ['static const char *%s_text = "/* not a comment";' % word,
                    "int %s_n;" % word]
        if r < 0.6:
            return ['static char %s_q = \'"\'; /* "#include" */' % word]
        if r < 0.7:
            return ["// a comment that goes on \\", '#include "%s"' % missing]
        if r < 0.8:
            return ["int %s_%d(int a, int b);" % (word, rng.randint(1, 99))]
        if r < 0.85:
            return ["#pragma pack(1)", "struct %s_rec { int a; };" % word, "#pragma pack()"]
        if r < 0.9:
            # After other text on its line a # opens no directive.
            return ['int %s_m; /* x */ #include "%s"' % (word, missing)]
        return ["#", '#ident "%s"' % word]

    def string_then_include(self, f, target):
        """A string holding '/*' on the line before a real include."""
        self.counts["string with /* before an include"] += 1
        return ['static const char *s_%d = "/* x";' % self.rng.randint(1, 999)] + \
            self.include_atom(f, target)

    def dead_group(self):
        """A group that is off whatever the symbols are; its lines name missing
        files and hold expressions that cannot be evaluated."""
        rng = self.rng
        self.counts["group off for every source"] += 1
        opener = rng.choice(["#if 0", "#ifdef %s" % rng.choice(NEVER_NAMES),
                             "#if defined(%s)" % rng.choice(NEVER_NAMES), "#if 1 - 1",
                             "#if 0 && NEVER_X"])
        body = rng.choice([
            ['#include "missing_%d.h"' % rng.randint(1, 99)],
            ["#include <nosuch/missing.h>"],
            ["#if 1 / 0", '#include "missing.h"', "#endif"],
            ["#if (", "#error not here", "#endif"],
            ["#define %s 1" % rng.choice(self.voc.flags)],
            ["#undef %s" % rng.choice(self.voc.values)],
            ["#include NOT_A_MACRO"],
        ])
        tail = []
        if rng.random() < 0.3:
            tail = ["#elif 0", '#include "missing_elif.h"']
        return [opener] + body + tail + ["#endif"]

    def taken_then_bad_elif(self, inner):
        """#if 1 ... #elif <bad> ...: the #elif is never evaluated."""
        rng = self.rng
        self.counts["#elif not evaluated after a taken group"] += 1
        opener = rng.choice(["#if 1", "#ifndef %s" % rng.choice(NEVER_NAMES), "#if !0"])
        bad = rng.choice(["#elif 1 / 0", "#elif (", "#elif", "#elif NOT_A_MACRO(1)"])
        return [opener] + inner + [bad, '#include "missing_after_elif.h"', "#endif"]

    def group(self, atoms, depth):
        """Nest runs of atoms in conditional groups."""
        rng, voc = self.rng, self.voc
        if depth > 4 or len(atoms) < 1:
            return [line for atom in atoms for line in atom]
        out = []
        i = 0
        while i < len(atoms):
            if rng.random() < 0.45:
                n = rng.randint(1, min(4, len(atoms) - i))
                run = atoms[i:i + n]
                i += n
                if rng.random() < 0.08:
                    out += self.taken_then_bad_elif(self.group(run, depth + 1))
                    continue
                branches = rng.randint(1, min(3, len(run) + 1))
                cuts = sorted(rng.sample(range(1, len(run) + 1), branches - 1)) \
                    if branches > 1 and len(run) >= branches - 1 else []
                includes = any(isinstance(atom, IncludeAtom) for atom in run)
                pieces, last = [], 0
                for c in cuts + [len(run)]:
                    pieces.append(run[last:c])
                    last = c
                self.counts["nested group"] += 1 if depth > 0 else 0
                kind = rng.random()
                if kind < 0.6:
                    out.append(self.directive("if", voc.condition(guards_include=includes)))
                    self.counts["#if"] += 1
                elif kind < 0.8:
                    out.append(self.directive("ifdef", rng.choice(voc.flags + voc.values +
                                                                  voc.guards + NEVER_NAMES)))
                    self.counts["#ifdef"] += 1
                else:
                    out.append(self.directive("ifndef", rng.choice(voc.flags + voc.values +
                                                                   voc.guards + NEVER_NAMES)))
                    self.counts["#ifndef"] += 1
                out += self.group(pieces[0], depth + 1)
                for k, piece in enumerate(pieces[1:]):
                    if k == len(pieces) - 2 and rng.random() < 0.5:
                        out.append("#else" + rng.choice(["", "", " /* other */"]))
                        self.counts["#else"] += 1
                    else:
                        out.append(self.directive("elif", voc.condition(guards_include=includes)))
                        self.counts["#elif"] += 1
                    out += self.group(piece, depth + 1)
                out.append("#endif" + rng.choice(["", "", " /* end */", " // end"]))
            else:
                out += atoms[i]
                i += 1
        return out

    def has_include(self, f):
        """__has_include in f of a name that f's include would find (1), or
        of one that no directory holds (0)."""
        rng = self.rng
        form = rng.choice(["q", "a"])
        target = rng.choice(self.headers + self.sys_headers)
        names = self.spellings(form, f.dir, target) if rng.random() < 0.7 else []
        if form == "q" and "chain-names" not in self.features:
            names = [n for n in names if self.plan.exists_through_fs(f.dir, n)]
        value = 1 if names else 0
        name = rng.choice(names) if names else "missing_%d.h" % rng.randint(1, 99)
        self.counts["__has_include %s, %s" % ("\"...\"" if form == "q" else "<...>",
                                               "found" if value else "not found")] += 1
        text = ('__has_include("%s")' if form == "q" else "__has_include(<%s>)") % name
        return Expr(text, PRIMARY, value, value, value != 0, (value, False))

    def body(self, f):
        rng, voc = self.rng, self.voc
        voc.probe = (lambda: self.has_include(f)) if "has-include" in self.features else None
        atoms = []
        for target in f.includes:
            if rng.random() < 0.08 and f.kind != "sys":
                atoms.append(IncludeAtom(self.string_then_include(f, target)))
            else:
                atoms.append(IncludeAtom(self.include_atom(f, target)))
            # Included again after its guard is forgotten.
            if target.guard_name and not target.on_cycle and rng.random() < 0.1:
                self.counts["include again after #undef of the guard"] += 1
                atoms.append(IncludeAtom(["#undef " + target.guard_name] +
                                         self.include_atom(f, target)))
        for _ in range(rng.randint(1, 5)):
            atoms.append(self.define_atom(f))
        for _ in range(rng.randint(0, 3)):
            atoms.append(self.noise_atom())
        if rng.random() < 0.3:
            atoms.append(self.dead_group())
        if f.kind == "source":
            # The names that -D options of CFLAGS give; a quoted one is valid
            # in the project directory.
            for macro, name in [("CFG_HDR", self.cfg_header if f.dir == "proj" else None),
                                ("CFG_SYS", self.cfg_system)]:
                if name and rng.random() < 0.7:
                    atoms.append(IncludeAtom([self.directive("include", macro)]))
                    self.counts["include of a header named in CFLAGS"] += 1
        rng.shuffle(atoms)
        lines = self.group(atoms, 0)
        head = ["/* %s: generated for the differential test, seed %d */" % (f.path, self.seed)]
        tail = []
        if f.guard == "pragma":
            head += [rng.choice(["#pragma once", "# pragma once", "#pragma  once"])]
            self.counts["#pragma once"] += 1
        elif f.guard == "ifndef":
            head += ["#ifndef " + f.guard_name, "#define " + f.guard_name]
            tail = ["#endif /* %s */" % f.guard_name]
            self.counts["guard #ifndef"] += 1
        elif f.guard == "if-not-defined":
            head += ["#if !defined(%s)" % f.guard_name, "#define %s 1" % f.guard_name]
            tail = ["#endif"]
            self.counts["guard #if !defined"] += 1
        if f.kind == "source":
            # With a forced prelude every source starts with the same macros.
            head += self.prelude() if self.prelude_file is None else []
        return head + lines + tail

    def prelude(self):
        """The function-like macros that #if lines call, defined first by every
        source. PICK takes the larger or the smaller by source."""
        rng = self.rng
        pick = ">" if rng.random() < 0.5 else "<"
        lines = prelude_macros(pick) + [
            "#define SYSHDR(n) <n.h>",
            "#define SYSHDR2(n) < n.h >",
        ]
        if "paste" in self.features:
            # MODE and the like stand for themselves in CAT(V_, MODE): the
            # operands of ## are not expanded.
            lines += ["#define CAT(a, b) a ## b", "#define MODE 99", "#define LEVEL 98",
                      "#define A 97", "#define B 96"]
        if "stringify" in self.features:
            lines += ["#define STR(x) #x", "#define XSTR(x) STR(x)"]
        rng.shuffle(lines)
        for _ in range(rng.randint(0, 3)):
            name = rng.choice(self.voc.values)
            lines.append("#define %s %s" % (name, self.voc.value()))
        return lines

    # -- the makefile and the run -------------------------------------------------

    def quoted(self, word):
        """The word as a makefile's CFLAGS may spell it for a compiler's command
        line: plain, in '...' or "...", or with a backslash before each quote."""
        rng = self.rng
        r = rng.random()
        if r < 0.4 and not any(c in word for c in " '\""):
            return word
        self.counts["CFLAGS word quoted"] += 1
        if r < 0.6 and "'" not in word:
            return "'" + word + "'"
        if r < 0.8 or " " in word:
            return '"' + word.replace('"', '\\"') + '"'
        return word.replace("'", "\\'").replace('"', '\\"')

    def define_option(self, word):
        """(makefile spelling, gcc's words) of a -D word, in one of the
        spellings that compilers take."""
        rng = self.rng
        r = rng.random()
        if r < 0.1:
            self.counts["-D NAME apart"] += 1
            return "-D " + self.quoted(word[2:]), [word]
        if r < 0.2:
            self.counts["/DNAME"] += 1
            return self.quoted("/D" + word[2:]), [word]
        if r < 0.3:
            self.counts["-dNAME or /dNAME"] += 1
            return self.quoted(rng.choice(["-d", "/d"]) + word[2:]), [word]
        return self.quoted(word), [word]

    def cflags(self, command_define):
        """The -I words, then the other options: (makefile spelling, gcc's
        words) each, in order."""
        rng, voc = self.rng, self.voc
        words = []
        for name in rng.sample(voc.values, rng.randint(0, 3)):
            if rng.random() < 0.25:
                words.append("-D" + name)
                self.counts["-DNAME"] += 1
            else:
                value = rng.choice([str(rng.randint(0, 20)), "0x%x" % rng.randint(0, 40),
                                    "'a'", "(%s+1)" % rng.choice(voc.values),
                                    "(%s + 1)" % rng.choice(voc.values), "ADD(2,3)",
                                    "%du" % rng.randint(0, 9), "-3"])
                words.append("-D%s=%s" % (name, value))
                self.counts["-DNAME=VALUE"] += 1
        for name in rng.sample(voc.flags, rng.randint(0, 2)):
            words.append("-D" + name + rng.choice(["", "", "=1", "="]))
            self.counts["-D flag"] += 1
        options = [self.define_option(word) for word in words]
        # -U of a name given before (in CFLAGS or on the command line), or of
        # one that a later -D gives again.
        given = [w[2:].split("=")[0] for w in words + [command_define or "-D"] if len(w) > 2]
        for _ in range(rng.randint(0, 2)):
            name = rng.choice(given + voc.values + voc.flags)
            at = rng.randint(0, len(options))
            if rng.random() < 0.2:
                options.insert(at, ("-U " + name, ["-U", name]))
            else:
                options.insert(at, (rng.choice(["-U", "/U"]) + name, ["-U" + name]))
            self.counts["-U in CFLAGS"] += 1
        # A header named by a -D of CFLAGS, as -DCONF=\"conf.h\" does.
        named = {}
        for macro, chance, form, targets, value in [
                ("CFG_HDR", 0.4, "q", self.headers, '"%s"'),
                ("CFG_SYS", 0.3, "a", self.sys_headers, "<%s>")]:
            names = self.spellings(form, "proj", rng.choice(targets)) \
                if rng.random() < chance else []
            if names:
                named[macro] = rng.choice(names)
                word = "-D%s=%s" % (macro, value % named[macro])
                options.append((self.quoted(word), [word]))
                self.counts["-D of a header name in %s" % value.replace("%s", "...")] += 1
        self.cfg_header, self.cfg_system = named.get("CFG_HDR"), named.get("CFG_SYS")
        # Forced includes, looked for in the project directory first: one
        # that defines the function-like macros of the #if lines for every
        # source, then headers of the tree.
        self.prelude_file = None
        if rng.random() < 0.4:
            self.prelude_file = File(rng.choice(["proj", "proj/inc"]) + "/prelude.h", "prelude")
            self.plan.files[self.prelude_file.path] = self.prelude_file
            forced = [self.prelude_file]
            forced += [rng.choice(self.headers + self.sys_headers)
                       for _ in range(rng.choice([0, 1, 1, 2]))]
            for target in forced:
                names = self.spellings("q", "proj", target)
                if not names:
                    continue
                form = rng.choice(["-include %s", "-fi=%s", "/fi=%s", "/FI%s", "/FI %s"])
                name = rng.choice(names)
                options.append((form % name, ["-include", name]))
                self.counts["forced include (%s)" % form.replace("%s", "").strip()] += 1
        return self.dir_option_words(), options

    def generate(self, top):
        self.layout()
        self.graph()
        rng = self.rng
        # One -D word on vesk's command line, its last word: every word after
        # a -D is taken for a name to define.
        command_define = None
        if rng.random() < 0.3:
            name = rng.choice(self.voc.values + self.voc.flags)
            command_define = "-D" + name
            if name in self.voc.values and rng.random() < 0.7:
                command_define += "=%d" % rng.randint(0, 9)
            self.counts["-D on the command line"] += 1
        includes, options = self.cflags(command_define)
        bodies = {}
        for f in self.sys_headers + self.headers + self.sources:
            bodies[f.path] = self.body(f)
            self.counts["files"] += 1
        depmode = rng.choice(["command line", "makefile", "VESK"])
        value = rng.choice(["compiler", "compiler", "Compiler", "COMPILER"])
        side = self.side_rng
        if self.gcc_order:
            value = side.choice(["gcc", "gcc", "GCC"])
            self.counts["tree for DEPMODE = gcc"] += 1
        trace = side.random() < 0.3
        if trace:
            self.counts["run with -x"] += 1
        boms = {f.path for f in self.sources + self.headers + self.sys_headers
                if "bom" in self.features and side.random() < 0.1}
        depmode_line = "DEPMODE = " + value
        if side.random() < 0.3:
            depmode_line += side.choice([" # a make comment", "\t#", " #gcc"])
            self.counts["DEPMODE with a comment"] += 1
        cflags = " ".join(["-O"] + [spelling for spelling, _ in includes + options])
        makefile = ["# A generated project of the differential test, seed %d" % self.seed,
                    "CC = cl", "CFLAGS = " + cflags]
        if depmode == "makefile":
            makefile.append(depmode_line)
        makefile += ["SRCS =", "OBJS =", "HDRS =", "EXTHDRS =", "", ".c.obj:",
                     "\t$(CC) $(CFLAGS) -c $*.c", "", "###"]
        os.makedirs(top, exist_ok=True)
        if os.listdir(top):
            sys.exit("gen_tree.py: %s is not empty" % top)
        for d in sorted(self.plan.dirs):
            os.makedirs(os.path.join(top, d), exist_ok=True)
        if self.prelude_file:
            bodies[self.prelude_file.path] = self.prelude()
        for path, lines in bodies.items():
            end = "\r\n" if self.plan.files[path].crlf else "\n"
            if self.plan.files[path].crlf:
                self.counts["file with CR LF"] += 1
            if path in boms:
                self.counts["file with a byte-order mark"] += 1
            with open(os.path.join(top, path), "w", newline="",
                      encoding="utf-8-sig" if path in boms else "ascii") as out:
                text = end.join("\n".join(lines).split("\n"))
                if self.rng.random() < 0.05:
                    self.counts["file without a final line end"] += 1
                else:
                    text += end
                out.write(text)
        with open(os.path.join(top, "proj", "Makefile"), "w", encoding="ascii") as out:
            out.write("\n".join(makefile) + "\n")
        info = {
            "seed": self.seed,
            "features": sorted(self.features),
            "project": "proj",
            "dir_options": includes,
            "options": options,
            "command_define": command_define,
            "sys_dirs": self.sys_dirs,
            "depmode": {"where": depmode, "value": value},
            "trace": trace,
            "sources": sorted(posixpath.relpath(f.path, "proj") for f in self.sources),
        }
        with open(os.path.join(top, "tree.json"), "w", encoding="ascii") as out:
            json.dump(info, out, indent=1)
            out.write("\n")
        return info


def prelude_macros(pick):
    """The macros that the leaves of #if expressions use (Vocabulary), which
    every source defines first; PICK takes the larger (">") or the smaller
    ("<")."""
    return [
        "#define ADD(a, b) ((a) + (b))",
        "#define PICK(a,b) ((a) %s (b) ? (a) : (b))" % pick,
        "#define NEG(a) (-(a))",
        "#define SEL(c, a, b) ((c) ? (a) : (b))",
        "#define TWICE(a) ADD(a, a)",
        "#define IDENT(a) (a)",
        "#define CALL(f, x) f(x)",
        "#define ZERO() 0",
        "#define EMPTY",
        "#define PLUS ADD",
        "#define DEEP_ID(x) x",
        "#define DEEP_MAX(a,b) (((a)>(b))?(a):(b))",
    ]


def generate(top, seed, features=None):
    """Write the tree of a seed into the directory top; returns its description
    (the contents of top/tree.json) and the feature counts."""
    generator = TreeGenerator(seed, set(FEATURES) if features is None else set(features))
    info = generator.generate(top)
    return info, generator.counts


def check_exact(count, seed):
    """Writes count expressions of known value as #if lines that fail with
    #error when gcc's value differs, and runs gcc on them."""
    import shutil
    import subprocess
    import tempfile
    if shutil.which("gcc") is None:
        print("gcc is not installed: skipped")
        return 77
    rng = random.Random(seed)
    voc = Vocabulary(rng, set(FEATURES), Counter())
    lines = prelude_macros(">")
    written = 0
    while written < count:
        voc.closed = 1
        try:
            e = voc.expr(rng.randint(1, 4))
        except Retry:
            continue
        value, unsigned = e.exact
        literal = "0x%xu" % value if unsigned else "(%d)" % value
        lines += ["#if !((%s) == %s)" % (e.text, literal), "#error %d" % written, "#endif"]
        written += 1
    with tempfile.NamedTemporaryFile("w", suffix=".c") as source:
        source.write("\n".join(lines) + "\n")
        source.flush()
        result = subprocess.run(["gcc", "-E", "-std=gnu17", "-undef", "-nostdinc", "-o",
                                 os.devnull, source.name], capture_output=True, text=True)
    errors = [line for line in result.stderr.splitlines() if "error" in line]
    print("%d expressions, %d where gcc's value differs" % (count, len(errors)))
    for line in errors[:10]:
        print("  " + line)
    return 1 if errors or result.returncode else 0


def features_without(text):
    removed = {name for name in text.split(",") if name}
    unknown = removed - set(FEATURES)
    if unknown:
        raise argparse.ArgumentTypeError("unknown features: " + ", ".join(sorted(unknown)))
    return set(FEATURES) - removed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("dir", nargs="?", help="directory to write the tree in (new or empty)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--without", type=features_without, default=set(FEATURES),
                        help="features to leave out: " + ", ".join(FEATURES))
    parser.add_argument("--stats", type=int, metavar="COUNT",
                        help="generate COUNT trees in a scratch directory and print how often "
                             "each feature was written")
    parser.add_argument("--check-exact", type=int, metavar="COUNT",
                        help="check with gcc the values that the generator works out for COUNT "
                             "expressions that name no macro")
    args = parser.parse_args()
    if args.check_exact:
        return check_exact(args.check_exact, args.seed)
    if args.stats:
        import tempfile
        total = Counter()
        with tempfile.TemporaryDirectory() as scratch:
            for i in range(args.stats):
                _, counts = generate(os.path.join(scratch, str(i)), args.seed + i, args.without)
                total.update(counts)
                total["trees"] += 1
        for name, count in sorted(total.items()):
            print("%8d  %s" % (count, name))
        return 0
    if not args.dir:
        parser.error("a directory or --stats is needed")
    info, _ = generate(args.dir, args.seed, args.without)
    json.dump(info, sys.stdout, indent=1)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
