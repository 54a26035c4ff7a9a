#ifndef GIVEN_H
#include "never.h"
#endif
