#if 0
#include "never.h"
#else
#if 0
