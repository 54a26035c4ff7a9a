/* tools/defs.h beside tools/t.c */
