#include "ghost.h"
