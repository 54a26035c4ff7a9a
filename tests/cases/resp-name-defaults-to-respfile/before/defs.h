/* A leaf header with one macro and no includes. */
#define N 1
