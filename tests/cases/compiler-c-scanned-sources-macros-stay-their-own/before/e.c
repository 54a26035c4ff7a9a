#define ONLY_A
#include "h.h"
