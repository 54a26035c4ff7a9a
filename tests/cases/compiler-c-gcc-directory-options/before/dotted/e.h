/* dotted/e.h */
