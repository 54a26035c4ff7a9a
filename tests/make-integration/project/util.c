/*
 * Builds the greeting that main.c prints, from GREETING, which arrives through util.h and
 * config.h, and VERSION from version.h.
 */
#include "util.h"
#include "version.h"

/* Adjacent literals merge, so "hello" " " "1" becomes "hello 1". The text has static storage: the
   pointer stays valid, and callers must neither change nor free it. */
const char* greeting(void) { return GREETING " " VERSION; }
