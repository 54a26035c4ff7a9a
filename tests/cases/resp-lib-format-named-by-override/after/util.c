/* Defines one int; there is no include to follow. */
int util;
