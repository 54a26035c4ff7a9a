/* A top-level source that sorts before both SUB and y.c when case is ignored. */
int a;
