#include "inc/a.h"
#include <stdio.h>
