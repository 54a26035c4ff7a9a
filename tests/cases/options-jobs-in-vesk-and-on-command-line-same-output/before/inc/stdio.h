/* Full prototype for printf: a format string, then a variable number of arguments. */
int printf(const char*, ...);
