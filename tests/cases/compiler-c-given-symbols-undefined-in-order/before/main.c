#ifdef FROM_VESK
#include "vesk.h"
#endif
#ifndef VESK_GONE
#include "vesk-gone.h"
#endif
#ifdef LINE
#include "line.h"
#endif
#ifndef LINE_GONE
#include "line-gone.h"
#endif
#if LATE == 5
#include "late.h"
#endif
#ifndef VESK_TOO
#include "vesk-too-gone.h"
#endif
#ifdef AFTER
#include "after-d.h"
#endif
