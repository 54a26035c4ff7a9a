/* both.h beside main.c: reached only through inc/other.h */
