/* a -I or -iquote directory that a system list names is searched there only */
#include <d.h>
#include <e.h>
#include "f.h"
