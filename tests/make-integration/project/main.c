/* Prints a sum and a greeting; the program the make integration test builds. */
#include <stdio.h>

#include "calc.h"
#include "util.h"

int main(void) {
  printf("%d %s\n", add(2, 3), greeting());
  return 0;
}
