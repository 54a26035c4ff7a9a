#include "defs.h"
#include "util.h"
