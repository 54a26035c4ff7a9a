/*
 * Names two headers and does nothing else: defs.h leads on to util.h, and gone.h follows it.
 */
#include "defs.h"
#include "gone.h"
int main(void) { return 0; }
