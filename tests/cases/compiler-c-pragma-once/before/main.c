#include "once.h"
#include "off-once.h"
#define SECOND
#include "once.h"
#include "off-once.h"
