/* inc/in-cflags.h */
