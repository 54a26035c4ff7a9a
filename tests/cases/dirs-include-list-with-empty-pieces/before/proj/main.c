#include <stdio.h>
#include "only.h"
#include "here.h"
#include <absent.h>
