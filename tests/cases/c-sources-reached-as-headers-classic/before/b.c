#include "./a.c"
#include "x.h"
#include "sub/../b.c"
