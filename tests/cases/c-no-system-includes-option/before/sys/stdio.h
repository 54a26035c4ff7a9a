/* Declares printf without its parameters and includes nothing, so no other system header comes in. */
int printf();
