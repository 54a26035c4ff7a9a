/* a comment that opens here
#include "in_comment.h"
and closes here */ #include "after_close.h"
/* x */ #include "after_comment.h"
/* /* comments do not nest */ #include "not_nested.h"
char *s = "/*";
#include "in_string_comment.h"
*/
*/#include "stray_close.h"
// #include "slashes.h"
#include "missing.h" /* trailing */
