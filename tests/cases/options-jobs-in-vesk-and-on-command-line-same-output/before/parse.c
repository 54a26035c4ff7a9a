#include "app.h"
#include "lex.h"
