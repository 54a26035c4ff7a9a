#ifndef LEX_H
#define LEX_H
#include "app.h"
#endif
