// The C scanner of the compiler rules. Not in yet: it reads as the classic
// scanner does.
#include "scan/scan.h"

namespace vesk {

std::unique_ptr<CSourceScanner> make_compiler_c_scanner(ScanContext& context) {
  return std::make_unique<CScanCache>(context);
}

}  // namespace vesk
