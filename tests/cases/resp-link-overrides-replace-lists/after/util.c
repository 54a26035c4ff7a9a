/* One int, which is enough for a source that compiles without headers. */
int util;
