/* Defines one macro and includes nothing, so it is a leaf. */
#define DEFS 1
