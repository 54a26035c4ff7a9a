#include <sys.h>
