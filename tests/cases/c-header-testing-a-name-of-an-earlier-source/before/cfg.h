#ifdef USE_X
#include "x.h"
#endif
