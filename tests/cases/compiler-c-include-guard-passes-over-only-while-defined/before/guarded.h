#ifndef GUARDED_H
#define GUARDED_H
#ifdef SECOND
#include "second.h"
#endif
#define SECOND
#endif
