/* One int and no includes, so scanning this source yields no header names. */
int a;
