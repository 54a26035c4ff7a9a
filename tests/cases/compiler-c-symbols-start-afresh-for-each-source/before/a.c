#undef GIVEN
#define LOCAL
#include "common.h"
