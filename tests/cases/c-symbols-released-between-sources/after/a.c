#define LOCAL
#undef OTHER
#ifdef LOCAL
#include "local.h"
#endif
#ifdef OTHER
#include "other.h"
#endif
#undefine KEPT
#ifdef KEPT
#include "kept.h"
#endif
