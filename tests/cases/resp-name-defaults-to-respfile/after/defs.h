/* Included by respfile.c, which makes no use of N. */
#define N 1
