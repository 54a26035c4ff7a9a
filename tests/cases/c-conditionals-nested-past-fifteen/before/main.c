#define ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#include "deep.h"
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef ON
#ifdef OFF
#include "off.h"
#ifdef ON
#include "innermost.h"
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#include "after.h"
