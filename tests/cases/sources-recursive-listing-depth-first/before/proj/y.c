/* Another top-level source without headers, on the far side of SUB in name order. */
int y;
