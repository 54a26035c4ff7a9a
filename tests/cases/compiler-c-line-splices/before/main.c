#incl\
ude "spliced-keyword.h"
#include \
"spliced-operand.h"
#define LONG_CONDITION \
  1
#if LONG_CONDITION
#include "spliced-define.h"
#endif
#if 1 \
 && 0
#include "crlf-splice.h"
#endif
/\
* a comment opened across a splice *\
/ #include "after-spliced-comment.h"
#define NOT_SPLICED 1 \ 
#include "after-backslash-and-blank.h"
#define S "a string \
#include \"in-spliced-string.h\"
#include "last.h"
