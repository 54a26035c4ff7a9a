/*
 * Puts conditions without a usable value in #if and #elif: division by zero, an open parenthesis,
 * a macro call short of an argument, a missing or cut-off expression, and one that grows too
 * large. Includes in the branches show which way each went. A division by zero inside an #if 0
 * group is there as well, where conditions are not evaluated.
 */
#if 1 / 0
#include "div.h"
#elif 1
#include "after-div.h"
#endif
#if (1
#include "syntax.h"
#endif
/* A macro is not expanded again within its own expansion, so SELF remains a plain identifier; #if
   counts that as 0, and the #else branch is taken. */
#define SELF SELF
#if SELF
#include "self.h"
#else
#include "self-is-zero.h"
#endif
/* Needs two arguments, so TWO(1) below cannot be expanded. */
#define TWO(a, b) a + b
#if TWO(1)
#include "wrong-args.h"
#endif
#if
#endif
#if 0
#elif 2 +
#include "elif.h"
#else
#include "else.h"
#endif
#if 0
#if 1 / 0
#endif
#endif
#include "inc/h.h"
#define X0 1
/* From here on each macro names the one before it twice, so the length doubles: X1 is 1+1, X3 has
   8 ones, and X40 would have 2^40, about 1.1 million million. */
#define X1 X0+X0
#define X2 X1+X1
#define X3 X2+X2
#define X4 X3+X3
#define X5 X4+X4
#define X6 X5+X5
#define X7 X6+X6
#define X8 X7+X7
#define X9 X8+X8
#define X10 X9+X9
#define X11 X10+X10
#define X12 X11+X11
#define X13 X12+X12
#define X14 X13+X13
#define X15 X14+X14
#define X16 X15+X15
#define X17 X16+X16
#define X18 X17+X17
#define X19 X18+X18
#define X20 X19+X19
#define X21 X20+X20
#define X22 X21+X21
#define X23 X22+X22
#define X24 X23+X23
#define X25 X24+X24
#define X26 X25+X25
#define X27 X26+X26
#define X28 X27+X27
#define X29 X28+X28
#define X30 X29+X29
#define X31 X30+X30
#define X32 X31+X31
#define X33 X32+X32
#define X34 X33+X33
#define X35 X34+X34
#define X36 X35+X35
#define X37 X36+X36
#define X38 X37+X37
#define X39 X38+X38
#define X40 X39+X39
#if X40
#include "huge.h"
#endif
#include "end.h"
