// Angle answers typed at the specimen entry: any line gives two finite numbers, and the
// first is what the text before the first comma reads as on its own.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dialogue/sample_entry.h"
#include "text/text_number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto [first, second] = tarvo::parseAnglePair(line);
  if (!std::isfinite(first) || !std::isfinite(second)) std::abort();
  if (first != tarvo::textToNumber(line.substr(0, line.find(',')))) std::abort();
  if (line.find(',') == std::string_view::npos && second != 0) std::abort();
  return 0;
}
