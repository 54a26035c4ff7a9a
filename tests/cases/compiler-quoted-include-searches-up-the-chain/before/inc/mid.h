/* inc/mid.h */
