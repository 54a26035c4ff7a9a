/* The prototype of printf alone, with no other headers pulled in. */
int printf(const char *, ...);
