#include "util/str.h"
#include "lex.h"
