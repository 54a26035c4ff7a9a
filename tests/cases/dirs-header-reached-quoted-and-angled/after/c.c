#include "both.h"
#include <both.h>
