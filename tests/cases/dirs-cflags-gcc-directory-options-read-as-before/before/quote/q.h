/* quote/q.h */
