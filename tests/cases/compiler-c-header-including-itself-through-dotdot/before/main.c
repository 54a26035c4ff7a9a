#include "inc/a.h"
