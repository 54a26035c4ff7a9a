/* A stand-in for the compiler's STDIO.H. */
int printf(const char *format, ...);
