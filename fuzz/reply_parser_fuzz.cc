// Any line the instrument (or line noise) can send: the parser must never fault, and the
// fields it reports must follow from the text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "link/reply_parser.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tarvo::ReplyFields f = tarvo::parseReply(text);

  require(f.failed == (text.find('#') != std::string_view::npos));
  require(f.seriesEnd == (text.find('|') != std::string_view::npos));
  require(!f.instrumentError || f.failed);
  require(f.beginsWithG == (!text.empty() && text[0] == 'G'));
  const std::size_t star = text.find('*');
  require(f.starPosition == (star == std::string_view::npos ? 0 : static_cast<int>(star) + 1));
  if (f.noData) {
    require(f.range == 0 && f.r1 == 0 && f.r2 == 0);
  } else {
    require(star + 1 < text.size() && text[star + 1] == ' ');
    require(f.range >= 0 && f.range <= 9);
    // Five characters hold at most 99999; the range digit scales it by at most 10^3.
    require(std::isfinite(f.r1) && std::isfinite(f.r2));
    require(std::fabs(f.r1) <= 1e8f && std::fabs(f.r2) <= 1e8f);
  }

  // Groups at any place, also beyond the end of the text or before its start.
  if (size >= 2) {
    int first = static_cast<int>(static_cast<std::int8_t>(data[0]));
    int count = static_cast<int>(data[1] % 12);
    float v = tarvo::replyGroupValue(text, first, count);
    require(std::isfinite(v));
    if (count == 0 || first < 1 || static_cast<std::size_t>(first) > size) require(v == 0);
  }
  return 0;
}
