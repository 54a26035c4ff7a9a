#include "defs.h"
#include "missing.h"
