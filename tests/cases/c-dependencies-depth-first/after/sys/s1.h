/* A single int with no includes, which makes this header a leaf. */
int s1;
