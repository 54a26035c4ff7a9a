/* after/late.h */
