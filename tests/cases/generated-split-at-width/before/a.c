#include "aa.h"
#include "bb.h"
#include "verylongheader.h"
#include "x.h"
