#ifndef AFTER_H
#define AFTER_H
#endif
#ifdef AGAIN
#include "late.h"
#endif
#define AGAIN
