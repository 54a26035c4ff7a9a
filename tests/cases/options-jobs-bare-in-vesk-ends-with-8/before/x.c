/* One int and no includes, so the source itself needs no header. */
int x;
