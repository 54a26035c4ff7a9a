/* A stand-in for the compiler's STRING.H. */
#include <STDDEF.H>
char *strcpy(char *to, const char *from);
char *strcat(char *to, const char *from);
