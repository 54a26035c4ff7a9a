/* The smallest useful source: one int, and no header to look for. */
int x;
