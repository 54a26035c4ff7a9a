/* Leaf header with one int, named in angle brackets by both a.h and d.h. */
int s1;
