// Typed answers and numeric fields of files and replies: the two readers must never fault,
// never give a non-finite value, and agree on every text that is one whole number.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/text_number.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  float loose = tarvo::textToNumber(text);
  require(std::isfinite(loose));

  std::optional<float> typed = tarvo::parseTypedNumber(text);
  if (typed) {
    require(std::isfinite(*typed));
    // A typed answer that reads as a number is the number textToNumber finds at its start
    // (textToNumber also skips line feeds, which a typed line never holds).
    require(*typed == loose);
  }
  return 0;
}
