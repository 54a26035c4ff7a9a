/* dirafter/a.h */
