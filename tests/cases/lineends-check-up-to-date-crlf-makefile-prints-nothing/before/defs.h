/* N is what main.c returns, so 0 makes that program report success. */
#define N 0
