#include "d.h"
#include "c.h"
