/* A stand-in for the compiler's STDIO.H. */
#include <STDDEF.H>
int printf(const char *format, ...);
