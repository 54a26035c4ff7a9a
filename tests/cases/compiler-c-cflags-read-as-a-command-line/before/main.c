#include CONF
#if SUM == 2
#include "sum.h"
#endif
#include SQ
#include "objonly.h"
#include "deep.h"
#ifdef SEP
#include "sep.h"
#endif
#include "other.h"
#ifndef GONE
#include "gone.h"
#endif
#if BACK == 2
#include "back.h"
#endif
#ifdef NETWORK
#include "network.h"
#endif
#if LEVEL == 3
#include "level.h"
#endif
#include "watcom.h"
#include "lib.h"
#if OPEN == 4
#include "open.h"
#endif
