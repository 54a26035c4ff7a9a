/* qsys/f.h */
