/* One int, reached from main.c through local.h, which names it in angle brackets. */
int inner;
