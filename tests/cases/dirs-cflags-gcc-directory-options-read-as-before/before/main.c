#include <s.h>
#include "q.h"
#include <a.h>
