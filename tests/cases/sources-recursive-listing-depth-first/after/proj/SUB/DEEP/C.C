#include "sub/deep/c.h"
