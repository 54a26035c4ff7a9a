/* Quoted so that it is a string, not a number: util.c concatenates it after the greeting. */
#define VERSION "1"
