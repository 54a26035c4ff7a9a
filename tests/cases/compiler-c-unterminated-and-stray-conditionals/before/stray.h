#endif
#else
#include "after-else.h"
#elif 0
#include "after-elif.h"
#endif
