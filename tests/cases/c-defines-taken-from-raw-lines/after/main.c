#if 0
#define IN_IF0
#endif
/*
#define IN_COMMENT
*/
/* c */ #define AFTER_COMMENT
#ifdef IN_IF0
#include "in_if0.h"
#endif
#ifdef IN_COMMENT
#include "in_comment.h"
#endif
#ifdef AFTER_COMMENT
#include "after_comment.h"
#endif
