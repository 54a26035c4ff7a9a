#include "b.h"
#include <s1.h>
