/* A source without includes, holding one int. */
int util;
