/* h */
#include <gone.h>
