/* UTIL.C: helpers for MAIN.C. */
#include "UTIL.H"
#include <STRING.H>

void make_greeting(char *line, const char *name)
{
    strcpy(line, "hello, ");
    strcat(line, name);
}
