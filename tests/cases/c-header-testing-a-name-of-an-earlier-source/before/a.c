#define USE_X
#include "cfg.h"
