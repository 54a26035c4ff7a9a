#include "common.h"
#include "local.h"
