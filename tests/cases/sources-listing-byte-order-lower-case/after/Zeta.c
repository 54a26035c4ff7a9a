/* The capital matters for sorting: as bytes 'Z' (0x5A) comes before 'a' (0x61), but in lower case
   zeta.c follows a.c. */
int zeta;
