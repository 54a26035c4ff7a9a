/* A source one directory down, with one int and no headers. */
int x;
