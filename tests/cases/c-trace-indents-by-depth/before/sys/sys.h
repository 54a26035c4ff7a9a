/* Leaf header with one int, in a directory apart from u.c, which includes it. */
int sys;
