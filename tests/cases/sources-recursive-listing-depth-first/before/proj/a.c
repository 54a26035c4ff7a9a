/* One int at the top level, with no headers to follow. */
int a;
