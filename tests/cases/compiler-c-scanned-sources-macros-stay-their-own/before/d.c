#include "a.c"
#undef ONLY_A
#include "h.h"
