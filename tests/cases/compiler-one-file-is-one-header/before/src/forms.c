/* Case, a link, dir/.. and ./ in a system include: all inc/a.h */
#include "../inc/A.H"
#include "../INC/a.h"
#include "../inc/link.h"
#include <../inc/a.h>
#include <./a.h>
#include <c.h>
