#include "../inc/a.h"
#include "b.h"
