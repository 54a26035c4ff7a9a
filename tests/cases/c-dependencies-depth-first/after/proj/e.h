/* Holds one int and includes nothing, so the chain from s2.h stops here. */
int e;
