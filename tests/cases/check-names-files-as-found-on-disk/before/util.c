/* A second source beside main.c, with one int and no headers. */
int util;
