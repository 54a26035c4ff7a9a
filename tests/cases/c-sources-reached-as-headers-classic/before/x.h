#include "b.c"
#include "./b.c"
