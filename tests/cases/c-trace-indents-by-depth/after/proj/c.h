/* Two levels below the source: a.c includes b.h, and b.h includes this. */
int c;
