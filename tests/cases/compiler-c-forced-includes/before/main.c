#ifdef FIRST
#include "seen-in-source.h"
#endif
