/* inc/q.h */
