/* One object-like macro without a guard; repeating an identical definition is allowed in C. */
#define N 0
