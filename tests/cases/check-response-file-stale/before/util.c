/* Stands beside main.c as another source without headers, holding one int. */
int util;
