#include "video/screen.h"
