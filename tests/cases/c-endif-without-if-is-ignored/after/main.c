#endif
#endif
#include "a.h"
#ifdef NOPE
#include "b.h"
#endif
#include "c.h"
