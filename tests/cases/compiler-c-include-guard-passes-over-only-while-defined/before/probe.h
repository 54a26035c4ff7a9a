#ifndef __has_include
#include "never.h"
#endif
