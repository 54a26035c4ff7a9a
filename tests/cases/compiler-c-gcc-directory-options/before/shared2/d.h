/* shared2/d.h */
