#if FIRST
#include "after-first.h"
#endif
