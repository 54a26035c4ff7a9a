/* header
   comment */

#include "h.h"
#include <nosys.h>
#ifdef NOPE
#include "off.h"
#endif

/* Includes may follow ordinary code, so missing.h below counts just as h.h above does. */
int x;

#include "missing.h"
