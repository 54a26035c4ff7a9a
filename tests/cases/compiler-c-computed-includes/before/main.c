/* Names headers through macros, which must be expanded before each #include can be read as a
   quoted or an angled name. */
#define QUOTED "quoted.h"
#include QUOTED
#define SYSTEM <sys.h>
#include SYSTEM
/* The # operator turns the argument into a string, so STRING(made.h) becomes "made.h". */
#define STRING(name) #name
#include STRING(made.h)
/* The argument replaces stem between the brackets: ANGLED(angled) becomes <angled.h>. */
#define ANGLED(stem) <stem.h>
#include ANGLED(angled)
#define EMPTY
#include EMPTY
#include UNDEFINED
/* Takes one argument, so the call ONE(1, 2) below does not fit it and yields no header name. */
#define ONE(a) a
#include ONE(1, 2)
#include <missing.h>
#include "missing.h"
