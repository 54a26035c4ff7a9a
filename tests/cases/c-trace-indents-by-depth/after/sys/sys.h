/* One level below u.c, which names it in angle brackets, and a leaf. */
int sys;
