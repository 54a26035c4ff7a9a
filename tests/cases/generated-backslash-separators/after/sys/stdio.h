/* Declares printf and includes nothing, so main.c's system include ends here. */
int printf();
