/* wrong-d.h */
