/* The top-level counterpart of sub/x.c, equally without includes. */
int util;
