/* lib/both.h */
