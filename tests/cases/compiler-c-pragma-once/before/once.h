#pragma once
#ifdef SECOND
#include "second.h"
#endif
