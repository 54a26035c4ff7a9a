/*
 * Declares greeting for main.c and util.c, and brings in config.h, so whoever includes this also
 * depends on that header.
 */
#ifndef UTIL_H
#define UTIL_H
#include "config.h"
const char* greeting(void);
#endif
