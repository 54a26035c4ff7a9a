#include "lib/probe.h"
#if __has_include(<sys.h>)
#include "angle-found.h"
#endif
#if !__has_include("absent.h") && !__has_include(<top.h>)
#include "absent-not-found.h"
#endif
#ifdef __has_include
#include "ifdef.h"
#endif
#if __has_include(top.h)
#endif
