#ifdef X
#include "x.h"
#endif
