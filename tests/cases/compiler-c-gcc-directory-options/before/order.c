/* -I, then -isystem, then INCLUDE, then -idirafter, for both forms */
#include <i.h>
#include <s.h>
#include <a.h>
#include <late.h>
#include "late2.h"
