/* Defines N as 0 and leads to no other header. */
#define N 0
