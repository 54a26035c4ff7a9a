/* system/s.h */
