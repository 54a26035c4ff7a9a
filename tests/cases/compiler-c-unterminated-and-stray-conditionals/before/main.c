#include "open.h"
#include "after-open.h"
#include "stray.h"
#ifdef NOT_DEFINED
#include "never.h"
