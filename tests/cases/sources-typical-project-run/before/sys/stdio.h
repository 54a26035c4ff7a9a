/* Declares printf with its variable arguments and leads to no further header. */
int printf(const char *, ...);
