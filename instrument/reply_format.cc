/*
 * Builds the instrument's fixed-width reply lines. A measurement takes one range digit for both
 * components, scales each to a sign and four digits at that range and appends the precision
 * estimate; an error line is padded to the same length.
 */
#include "instrument/reply_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarvo {

namespace {

constexpr long kLargest = 9999;

// The unit at range 4 is 10^-2, so 13.67 becomes 1367.
long roundedAt(float r, int range) {
  return std::lround(r / std::pow(10.0, range - 6));
}

std::string signedField(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%04d", value < 0 ? '-' : '+', std::abs(value));
  return text;
}

// Four characters: "0.1%" ... "9.9%", then " 10%" ... " 99%".
std::string percentField(float percent) {
  float p = std::clamp(percent, 0.1f, 99.0f);
  char text[16];
  // From 9.95 on, one decimal would print "10.0%", five characters, so the whole-number form takes
  // over.
  if (p < 9.95f) {
    std::snprintf(text, sizeof text, "%3.1f%%", p);
  } else {
    std::snprintf(text, sizeof text, "%3.0f%%", p);
  }
  return text;
}

}  // namespace

int chooseRange(float r1, float r2) {
  for (int range = 0; range < 9; ++range) {
    if (std::labs(roundedAt(r1, range)) <= kLargest && std::labs(roundedAt(r2, range)) <= kLargest)
      return range;
  }
  return 9;
}

int rangeInteger(float r, int range) {
  // Even range 9 can overflow four digits, and a fifth digit would shift all that follows it.
  return static_cast<int>(std::clamp(roundedAt(r, range), -kLargest, kLargest));
}

std::string formatMeasurementReply(float r1, float r2, float percent, bool seriesEnd) {
  const int range = chooseRange(r1, r2);
  const char digit = static_cast<char>('0' + range);
  std::string line = "GR";
  line += digit;
  line += "M* ";
  line += signedField(rangeInteger(r1, range));
  line += ' ';
  line += signedField(rangeInteger(r2, range));
  line += " A";
  line += digit;
  line += seriesEnd ? '|' : ' ';
  line += ' ';
  line += percentField(percent);
  return line;
}

std::string formatInstrumentError(int range, bool seriesEnd) {
  std::string line = "GR";
  line += static_cast<char>('0' + std::clamp(range, 0, 9));
  line += "M#E Measurement error ";
  line += seriesEnd ? '|' : ' ';
  line.resize(kMeasurementReplyLength, ' ');
  return line;
}

}  // namespace tarvo
