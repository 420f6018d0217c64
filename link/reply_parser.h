// Splits one reply line of the instrument into its flags, range digit and two components.
// Pure: text in, values out.
#pragma once

#include <string_view>

namespace tarvo {

struct ReplyFields {
  bool failed = false;           // "#" anywhere: the command failed
  bool seriesEnd = false;        // "|": the last reply of a measurement series
  bool noData = false;           // no "*" followed by a blank: no components
  bool instrumentError = false;  // "#E" at characters 5-6
  bool beginsWithG = false;      // the form of a measurement reply
  int starPosition = 0;          // position of the first "*", from 1; 0 when none
  int range = 0;                 // range digit R; 0 when noData
  float r1 = 0;                  // components, already scaled by 10^(R - 6); 0 when noData
  float r2 = 0;
};

// `text` is the line without its CR.
ReplyFields parseReply(std::string_view text);

// The number in the `count` characters of `text` from position `first` (counted from 1):
// blanks skipped wherever they stand, an optional sign, digits and an optional decimal
// point; the first other character ends it. Characters beyond the end of text are not
// there; a group without digits gives 0.
float replyGroupValue(std::string_view text, int first, int count);

}  // namespace tarvo
