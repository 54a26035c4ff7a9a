#include ".secret.h"
