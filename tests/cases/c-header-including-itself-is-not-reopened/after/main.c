#include "self.h"
#include "guarded.h"
#include "./MAIN.C"
