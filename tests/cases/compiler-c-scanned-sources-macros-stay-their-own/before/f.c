/*
 * Includes itself once: the inner pass finds F_ONCE defined, skips the group and reads h.h, and
 * then the outer pass reads h.h again.
 */
#ifndef F_ONCE
#define F_ONCE
/* Unlike the macro of this name in a.c, ALSO_A(1) is 1 here, so h.h passes over yb.h. */
#define ALSO_A(x) (x)
#include "f.c"
#endif
#include "h.h"
