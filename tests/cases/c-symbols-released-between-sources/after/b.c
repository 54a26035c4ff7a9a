#ifdef LOCAL
#include "local.h"
#endif
#ifdef KEPT
#include "kept.h"
#endif
#ifdef OTHER
#include "other.h"
#endif
