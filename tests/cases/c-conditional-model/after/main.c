#define ON
#if ON
#include "if_on.h"
#endif
#if defined(ON)
#include "if_defined.h"
#endif
#if ON > 1
#include "if_compare.h"
#endif
#if !OFF
#include "if_not.h"
#endif
#ifdef ON
#include "branch_on.h"
#elif OFF
#include "elif_after_on.h"
#else
#include "else_after_on.h"
#endif
#ifdef OFF
#include "off.h"
#elif ON
#include "elif_on.h"
#elif OFF
#include "elif_again.h"
#else
#include "else_flipped.h"
#endif
#ifdef OFF
#include "outer_off.h"
#ifdef ON
#include "inner_on.h"
#endif
#include "outer_off_again.h"
#endif
#ifndef OFF
#include "ifndef_off.h"
#else
#include "ifndef_else.h"
#endif
