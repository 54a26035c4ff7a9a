/* Defines two macros and then includes h.h, which tests both: ONLY_A opens ya.h, and ALSO_A(1) is
   ((1) + 1) = 2, which opens yb.h. */
#define ONLY_A 1
#define ALSO_A(x) ((x) + 1)
#include "h.h"
