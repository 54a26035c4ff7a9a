/* Sorts ahead of a.c by its raw bytes and behind it once the name is lower-cased. */
int zeta;
