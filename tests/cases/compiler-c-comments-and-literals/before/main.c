char *s = "/* not a comment";
#include "after-string.h"
char c = '"'; /* a comment
#include "in-comment.h"
*/ #include "not-first-on-line.h"
/* leading */ # /* between */ include /* after */ "between-comments.h" // end
// #include "line-comment.h"
// a line comment goes on after a splice \
#include "spliced-into-comment.h"
char *t = "unterminated /* takes the rest of the line;
#include "after-unterminated.h"
#if 0
don't: an apostrophe in a group that is off
#include "off.h"
#endif
#include "after-apostrophe.h"
/* a comment on the first lines
   of a logical line */ #include "first-after-comment.h"
#include "dir\name.h"
#define STRING "// not a comment" /* but this is */
#include "last.h"
