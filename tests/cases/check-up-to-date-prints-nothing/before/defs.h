/* Gives main.c a header to depend on; main.c includes it without using N. */
#define N 1
