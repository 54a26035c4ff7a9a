/* wat/w.h */
