#include "./a.c"
#include "b.c"
#include "x.h"
