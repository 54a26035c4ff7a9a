#ifdef DEBUG
#include "debug.h"
#endif
#ifdef LEVEL
#include "level.h"
#endif
#ifdef LOWER
#include "lower.h"
#endif
#ifdef GLUED
#include "glued.h"
#endif
