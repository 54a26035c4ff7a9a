#include "lex.h"
#include "gone.h"
