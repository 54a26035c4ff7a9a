/* incl/e.h */
