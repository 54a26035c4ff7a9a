#include <stdio.h>
#include <nothere.h>
#include "local.h"
