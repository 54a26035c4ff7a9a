/* Each header is reached twice; only a defined guard passes over one. */
#include "guarded.h"
#undef GUARDED_H
#include "guarded.h"
#include "after.h"
#include "after.h"
#include "else.h"
#include "else.h"
#include "probe.h"
#include "given.h"
