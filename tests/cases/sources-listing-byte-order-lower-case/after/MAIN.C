#include "DEFS.H"
