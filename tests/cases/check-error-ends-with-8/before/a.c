/* A source with one int and no includes, so it depends on no header. */
int a;
