/* Has no guard of its own; G_H in g.h keeps main.c's second include of g.h from reading it again. */
int inner;
