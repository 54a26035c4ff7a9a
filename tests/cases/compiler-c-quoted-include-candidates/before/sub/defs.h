/* sub/defs.h */
