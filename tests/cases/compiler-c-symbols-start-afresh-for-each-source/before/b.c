/* With the value 4, common.h fails its test for 3 and takes the #elif branch, redefined.h. */
#define GIVEN 4
#include "common.h"
