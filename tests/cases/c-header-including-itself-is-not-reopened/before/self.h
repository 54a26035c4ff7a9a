#include "self.h"
#include "./self.h"
#include "after.h"
