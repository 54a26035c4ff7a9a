/*
 * Depends on one quoted header and one in angle brackets, and uses nothing from either, since main
 * just returns 0.
 */
#include "defs.h"
#include <stdio.h>
int main(void) { return 0; }
