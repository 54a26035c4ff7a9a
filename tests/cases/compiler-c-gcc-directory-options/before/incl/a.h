/* incl/a.h */
