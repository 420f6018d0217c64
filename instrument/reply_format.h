// The instrument's measurement reply line: 26 characters before the CR, for example
// "GR4M* +0184 +1367 A4| 0.1%". Counted from the "*": the first component at offsets 2-6,
// the second at 8-12, each a sign and four digits; the range digit R at offset 15; "|" at
// offset 16 on the last reply of a series; a precision estimate at the end.
// A component is its integer times 10^(R - 6).
#pragma once

#include <string>

namespace tarvo {

constexpr int kMeasurementReplyLength = 26;
// Character indices (0-based) in a measurement reply.
constexpr int kStarIndex = 4;
constexpr int kSeriesEndIndex = 20;
constexpr int kPrecisionGapIndex = 21;

// The smallest range digit (0 to 9) at which both components fit in four digits, which
// keeps the most precision; 9 when even that overflows.
int chooseRange(float r1, float r2);

// The component as the reply's integer at range R, rounded, limited to +-9999.
int rangeInteger(float r, int range);

// The reply line without CR. `percent` is the precision estimate shown at the end.
std::string formatMeasurementReply(float r1, float r2, float percent, bool seriesEnd);

// The line of a measurement the instrument could not complete: "#E" at characters 5-6.
std::string formatInstrumentError(int range, bool seriesEnd);

}  // namespace tarvo
