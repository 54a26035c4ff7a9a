#if FROM_LINE == 7 && FROM_LINE_TOO == 1
#include "line.h"
#endif
#if FROM_CFLAGS == 2
#include "cflags.h"
#endif
#if OVERRIDDEN == 3
#include "last-wins.h"
#elif OVERRIDDEN == 1
#include "first-wins.h"
#endif
#if TWICE(FROM_LINE) == 14
#include "function-like.h"
#endif
#if defined(_MSC_VER) || defined(__GNUC__) || defined(MSDOS) || defined(__STDC__)
#include "predefined.h"
#endif
