#include "a.h"
#include "c.h"
#include <s2.h>
