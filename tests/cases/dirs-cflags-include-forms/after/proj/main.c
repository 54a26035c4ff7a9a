#include "a.h"
#include "c.h"
#include "h.h"
#include "m.h"
#include "o.h"
#include "q.h"
#include <s.h>
#include <t.h>
