/* Leaf header with one int; main.c names it with a forward slash, as inc/a.h. */
int a;
