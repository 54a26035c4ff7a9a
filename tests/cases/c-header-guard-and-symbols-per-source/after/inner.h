/* One int and no includes, so nothing is reached beyond this header. */
int inner;
