/* Defines FIRST, which inc/second.h tests for its value and main.c for being defined, so it has to
   be read before them to have an effect. */
#define FIRST 1
#include "near.h"
