/* Not one of these is beside this file; each is looked for beside the
   files that led here, innermost first, then in inc. */
#include "mid.h"    /* beside lib/one.h or inc/other.h */
#include "defs.h"   /* beside the source: defs.h, or tools/defs.h */
#include "both.h"   /* lib/both.h, before the source's both.h */
#include "order.h"  /* beside main.c; in inc through inc/other.h or for t.c */
#include "inc.h"    /* only in inc */
