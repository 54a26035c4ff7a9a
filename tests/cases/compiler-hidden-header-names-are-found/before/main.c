#include ".config.h"
#include <.sys.h>
