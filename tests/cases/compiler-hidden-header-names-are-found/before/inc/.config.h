/* .config.h */
#include ".local.h"
