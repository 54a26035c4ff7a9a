#include "Sub\X.H"
