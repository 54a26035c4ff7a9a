#include "mid.h"
#include "top.h"
