#include <both.h>
