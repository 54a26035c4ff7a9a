#define SECOND
#include "once.h"
