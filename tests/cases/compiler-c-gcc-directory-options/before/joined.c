/* the joined spellings */
#include <js.h>
#include "jq.h"
#include <ja.h>
