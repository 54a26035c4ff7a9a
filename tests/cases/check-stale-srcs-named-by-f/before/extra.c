/*
 * Includes util.h, as util.c does, so both sources share that dependency, and adds one int.
 */
#include "util.h"
int x;
