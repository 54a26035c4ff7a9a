/* The one header main.c includes; it leads to no other. */
#define N 0
