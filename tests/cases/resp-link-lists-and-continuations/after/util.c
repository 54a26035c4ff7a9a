/* One int at the top level, beside the directory that holds sub/x.c. */
int util;
