#if 0
#pragma once
#endif
#ifdef SECOND
#include "off-once-second.h"
#endif
