/* common.h beside main.c: the compiler rules read this one */
