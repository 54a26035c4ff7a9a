#include "INC\DEFS.H"
