#ifndef UTIL_H
#define UTIL_H
#include "DEFS.H"

void make_greeting(char *line, const char *name);
#endif
