/* after/a.h */
