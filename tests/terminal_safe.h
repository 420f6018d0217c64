// For the subcommands' tests: whether printed output could drive a terminal. Header-only, so
// any test binary can use it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvo {

// The offset of the first byte a terminal would act on (a C0 control other than a line end,
// DEL, a C1 control as a byte or as UTF-8), or npos when there is none.
inline std::size_t firstRawControl(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<std::uint8_t>(s[i]);
    if (b == '\n' || (b == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) continue;
    if (b < 0x20 || b == 0x7F) return i;
    if (b == 0xC2 && i + 1 < s.size() && static_cast<std::uint8_t>(s[i + 1]) < 0xA0) return i;
    // A byte 0x80-0x9F after an ASCII byte stands alone: a C1 control to an 8-bit terminal.
    if (b >= 0x80 && b <= 0x9F && (i == 0 || static_cast<std::uint8_t>(s[i - 1]) < 0x80)) return i;
  }
  return std::string_view::npos;
}

}  // namespace tarvo
