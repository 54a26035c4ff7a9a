/* Reached through both a.h and c.h; C lets an uninitialised file-scope int be declared repeatedly,
   so no guard is needed. */
int b;
