#include "sub/deeper/still/deeper/a-header-whose-name-runs-far-past-any-short-copy.h"
#include "a.h"
