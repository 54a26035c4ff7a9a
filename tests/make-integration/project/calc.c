/*
 * Supplies the addition that main.c prints; including its own header lets the compiler check the
 * definition against the declaration.
 */
#include "calc.h"

/* A sum beyond the range of int is undefined behaviour; main.c passes 2 and 3 and prints 5. */
int add(int a, int b) { return a + b; }
