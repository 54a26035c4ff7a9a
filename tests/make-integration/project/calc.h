/*
 * Shares add between calc.c and main.c; the guard makes a repeated include in one source harmless.
 */
#ifndef CALC_H
#define CALC_H
int add(int a, int b);
#endif
