/* sys/in-include.h */
