/* A one-line stdio.h: the declaration of printf, with its parameters left open, and no further
   includes. */
int printf();
