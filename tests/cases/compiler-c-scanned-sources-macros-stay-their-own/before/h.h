#ifdef ONLY_A
#include "ya.h"
#endif
#ifdef ALSO_A
#if ALSO_A(1) == 2
#include "yb.h"
#endif
#endif
