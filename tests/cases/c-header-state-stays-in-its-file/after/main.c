#include "a.h"
#ifdef FROM_HEADER
#include "b.h"
#endif
#include "c.h"
#if	ON
#include "d.h"
#endif /* x */
#ifdef ON /* c */
#include "e.h"
#else /* x */
#include "f.h"
#endif junk
