#ifndef ELSE_H
#define ELSE_H
#else
#include "else-again.h"
#endif
