/* the Watcom spelling is an include directory as before */
#include <w.h>
