/* sub/mid.h */
