/*
 * Guards includes with names that may be prefixes of one another.
 */
#define ABC
#define AB
#ifdef ABC
#include "abc.h"
#endif
#ifdef AB
#include "ab.h"
#endif
#define XYZ
#undefine XY
#ifdef XYZ
#include "xyz.h"
#endif
/* The name ends at the parenthesis. */
#define MAX(a,b) ((a)>(b)?(a):(b))
#ifdef MAX
#include "max.h"
#endif
#defineQ
#ifdef Q
#include "q.h"
#endif
