/* inc/i.h */
