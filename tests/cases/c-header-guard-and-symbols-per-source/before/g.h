#ifndef G_H
#define G_H
#include "inner.h"
#endif
