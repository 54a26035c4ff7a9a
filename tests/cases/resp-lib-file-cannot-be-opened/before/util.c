/* One int and no headers, so this source depends on itself alone. */
int util;
