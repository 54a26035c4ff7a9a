/* A stand-in for the compiler's STDDEF.H. */
typedef unsigned size_t;
