/* sys/in-cflags.h */
