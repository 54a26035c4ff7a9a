/* Leaf header with one int, which sys/s2.h names in quotes although it lies in another directory. */
int e;
