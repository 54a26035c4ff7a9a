#define OTHER
#include "cfg.h"
