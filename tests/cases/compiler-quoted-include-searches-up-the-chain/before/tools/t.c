#include "../lib/one.h"
