/* lib/mid.h */
