/* inc/other.h: reaches lib/two/two.h again, through another chain */
#include "../lib/two/two.h"
