/* wrong-e.h */
