#include "sub/s.h"
#include "in-cflags.h"
#include "in-include.h"
#include "sub/../defs.h"
#include <defs.h>
#include <in-cflags.h>
