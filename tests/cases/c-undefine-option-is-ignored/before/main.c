#ifdef B
#include "b.h"
#endif
#ifdef C
#include "c.h"
#endif
