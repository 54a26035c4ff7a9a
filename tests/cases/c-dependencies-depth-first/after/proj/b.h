/* Gives main.c's include chain through c.h an end: one int, no further includes. */
int b;
