/* A stdio.h cut down to printf, its parameters left unstated. */
int printf();
