/* Of a chain only the first true branch counts; a group that is off is
   passed over whole, whatever its nested conditionals say. */
#if LEVEL > 1 && defined(DEBUG)
#include "level2.h"
#elif LEVEL > 0
#include "level1.h"
#else
#include "level0.h"
#endif
#if 0
#if 1
#include "nested-in-off.h"
#endif
#elif LEVEL == 2
#include "second.h"
#elif 1
#include "third.h"
#else
#include "else.h"
#endif
#if LEVEL
#include "value.h"
#endif
#if UNDEFINED_NAME || !DEBUG
#include "undefined.h"
#endif
#if defined LEVEL && (LEVEL << 4) == 0x20 && 'A' == 65 && -1 < 0 && (-1 < 0u) == 0
#include "arith.h"
#endif
#ifdef LEVEL
#include "ifdef.h"
#else
#include "not-ifdef.h"
#endif
#ifndef LEVEL
#include "ifndef.h"
#endif
#define ABC
#define AB
#ifdef ABC
#include "abc.h"
#endif
#ifdef A
#include "a.h"
#endif
#if 1
#else
#include "else-after-true.h"
#else
#include "second-else.h"
#endif
#define NEXT(x) (x + 1)
#if NEXT(LEVEL) == 3
#include "function-like.h"
#endif
