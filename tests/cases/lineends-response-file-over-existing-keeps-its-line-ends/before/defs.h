/* Holds one macro, so the include chain ends at this header. */
#define N 0
