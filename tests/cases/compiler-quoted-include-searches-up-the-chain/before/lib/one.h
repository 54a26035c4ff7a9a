/* lib/one.h: reached from both sources */
#include "two/two.h"
