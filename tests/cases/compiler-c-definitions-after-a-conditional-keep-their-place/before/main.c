#include "cfg.h"
#ifdef E
#include "wrong-e.h"
#endif
#if D == 2
#include "d-two.h"
#else
#include "wrong-d.h"
#endif
#ifdef F
#include "f.h"
#endif
