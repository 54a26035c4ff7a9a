/*
 * Reads feature.h with FEATURE defined and again with it undefined, so one header leads first to
 * on.h and then to off.h. VALUE then goes through the same kind of change within the source
 * itself.
 */
#define FEATURE
#include "feature.h"
#undef FEATURE
#include "feature.h"
#undef NEVER_DEFINED
/* Removed again before the test, so #if VALUE sees an unknown name, counts it as 0 and skips
   value.h. */
#define VALUE 1
#undef VALUE
#if VALUE
#include "value.h"
#endif
/* A fresh definition, since the name was undefined above; the test for 2 now holds and redefined.h
   is read. */
#define VALUE 2
#if VALUE == 2
#include "redefined.h"
#endif
