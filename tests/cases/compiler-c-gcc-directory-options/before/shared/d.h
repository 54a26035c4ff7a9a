/* shared/d.h */
