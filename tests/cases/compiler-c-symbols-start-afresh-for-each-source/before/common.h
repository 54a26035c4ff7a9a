#ifndef COMMON_H
#define COMMON_H
#ifdef LOCAL
#include "local.h"
#endif
#if GIVEN == 3
#include "given.h"
#elif GIVEN == 4
#include "redefined.h"
#endif
#endif
