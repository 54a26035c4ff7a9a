/*
 * Reaches a circle of headers: app.h includes util/str.h, that includes lex.h, and lex.h includes
 * app.h again. LEX_H ends it, since the second visit to lex.h finds the guard defined. It also
 * names gone.h and a system header.
 */
#include "app.h"
#include "gone.h"
#include <stdio.h>
int main(void) { return 0; }
