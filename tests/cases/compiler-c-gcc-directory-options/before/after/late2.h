/* after/late2.h */
