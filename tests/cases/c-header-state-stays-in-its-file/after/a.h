#define FROM_HEADER
#define ON
#ifdef NOPE
#include "never.h"
