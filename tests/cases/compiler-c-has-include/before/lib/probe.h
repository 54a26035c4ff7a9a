#if __has_include("beside.h")
#include "beside-found.h"
#endif
#if __has_include("top.h")
#include "chain-found.h"
#endif
#if __has_include("flagdir.h")
#include "flag-found.h"
#endif
