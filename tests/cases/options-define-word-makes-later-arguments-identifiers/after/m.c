#ifdef DEBUG
#include "d.h"
#endif
