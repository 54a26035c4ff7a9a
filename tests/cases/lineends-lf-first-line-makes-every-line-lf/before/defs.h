/* A leaf header: a single macro, and nothing further to follow. */
#define N 0
