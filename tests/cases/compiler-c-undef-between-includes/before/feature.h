#ifdef FEATURE
#include "on.h"
#else
#include "off.h"
#endif
