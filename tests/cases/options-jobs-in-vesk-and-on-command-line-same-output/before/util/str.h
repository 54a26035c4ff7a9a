#include "../lex.h"
