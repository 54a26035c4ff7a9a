#include "defs.h"
int main(void) { return N; }
