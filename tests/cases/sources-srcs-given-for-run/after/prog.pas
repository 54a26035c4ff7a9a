#include "nothere.h"
{$I nothere.inc}
