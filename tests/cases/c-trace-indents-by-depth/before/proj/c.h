/* Ends the chain that b.h begins; it holds one int and no includes. */
int c;
