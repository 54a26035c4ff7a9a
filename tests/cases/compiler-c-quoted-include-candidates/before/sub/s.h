#include "defs.h"
#include "../inc/in-cflags.h"
#include "deeper/d.h"
