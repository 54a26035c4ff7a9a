#include <s1.h>
