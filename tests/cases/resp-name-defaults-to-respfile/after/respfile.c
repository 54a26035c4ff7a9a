/*
 * A complete program that returns 0 and depends on defs.h without using its macro.
 */
#include "defs.h"
int main(void) { return 0; }
