#include "sub/../a.c"
#include "./a.c"
#include "a.c"
#include "x.h"
