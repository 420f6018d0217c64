/*
 * Reads one reply line into flags and two scaled components. parseReply sets the flags by
 * searching the line, then takes the range digit and the components at fixed offsets from the
 * first star. replyGroupValue does that reading and gives 0 rather than failing on short or odd
 * text.
 */
#include "link/reply_parser.h"

#include <cmath>

namespace tarvo {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The characters of text from `first` (from 1), at most `count`; empty beyond the end.
std::string_view group(std::string_view text, int first, int count) {
  if (first < 1 || count <= 0 || static_cast<size_t>(first) > text.size()) return {};
  return text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(count));
}

}  // namespace

float replyGroupValue(std::string_view text, int first, int count) {
  std::string_view g = group(text, first, count);
  // Digits are gathered as a whole number with a decimal shift so that "+0184" is exactly
  // 184 and "1.5" exactly 1.5 in single precision.
  float sign = 1;
  bool signSeen = false, pointSeen = false, digitSeen = false;
  float value = 0;
  float scale = 1;
  for (char c : g) {
    if (isBlank(c)) continue;
    if ((c == '+' || c == '-') && !signSeen && !digitSeen && !pointSeen) {
      signSeen = true;
      if (c == '-') sign = -1;
    } else if (c == '.' && !pointSeen) {
      pointSeen = true;
    } else if (isDigit(c)) {
      digitSeen = true;
      value = value * 10 + static_cast<float>(c - '0');
      // "12.3" is gathered as 123 with scale 10, so the one division at the end is the only
      // decimal rounding.
      if (pointSeen) scale *= 10;
    } else {
      break;
    }
  }
  if (!digitSeen) return 0;
  return sign * value / scale;
}

ReplyFields parseReply(std::string_view text) {
  ReplyFields f;
  f.failed = text.find('#') != std::string_view::npos;
  f.seriesEnd = text.find('|') != std::string_view::npos;
  f.instrumentError = text.size() >= 6 && text.substr(4, 2) == "#E";
  f.beginsWithG = !text.empty() && text.front() == 'G';
  size_t star = text.find('*');
  f.starPosition = star == std::string_view::npos ? 0 : static_cast<int>(star) + 1;
  // The bounds test comes before the blank is looked at, so a star ending the line returns here
  // too, with range, r1 and r2 still 0.
  if (f.starPosition == 0 || star + 1 >= text.size() || text[star + 1] != ' ') {
    f.noData = true;
    return f;
  }
  int p = f.starPosition;
  // With the star at position 5 the range is read at 20, r1 at 7 to 11 and r2 at 13 to 17.
  f.range = static_cast<int>(replyGroupValue(text, p + 15, 1));
  // Range 4 gives 10^-2, so +0184 becomes 1.84.
  float scale = std::pow(10.0f, static_cast<float>(f.range - 6));
  f.r1 = replyGroupValue(text, p + 2, 5) * scale;
  f.r2 = replyGroupValue(text, p + 8, 5) * scale;
  return f;
}

}  // namespace tarvo
