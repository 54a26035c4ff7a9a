#include "b.h"
#include "gone.h"
