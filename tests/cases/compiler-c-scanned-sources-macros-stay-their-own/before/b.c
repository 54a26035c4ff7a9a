#include "h.h"
#include "a.c"
#include "h.h"
