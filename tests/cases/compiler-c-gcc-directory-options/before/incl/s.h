/* incl/s.h */
