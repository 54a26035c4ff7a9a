/* -iquote: quoted includes only, after the includer chain, before -I */
#include "q.h"
#include <q.h>
#include "b.h"
#include "sub/deep.h"
