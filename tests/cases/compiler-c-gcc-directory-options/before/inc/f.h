/* inc/f.h */
