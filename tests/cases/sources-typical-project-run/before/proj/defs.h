/* One macro with the value 1 and no guard; an identical repeat is allowed. */
#define DEFS 1
