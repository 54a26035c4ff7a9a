/* Sorts after SUB when case is ignored, so the subdirectory falls between a.c and this source. */
int y;
