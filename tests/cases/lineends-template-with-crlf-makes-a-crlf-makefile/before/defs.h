/* A single macro; reading it twice is harmless because the definition stays the same. */
#define N 0
