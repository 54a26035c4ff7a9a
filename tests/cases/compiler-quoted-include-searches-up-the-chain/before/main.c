#include "lib/one.h"
#include "inc/other.h"
