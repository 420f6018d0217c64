// The label line's two shared moves: a function key offered with its label, or withdrawn
// (its label blanked and its trap disarmed, so a press is an ordinary keystroke).
#pragma once

#include <string>

#include "console/console.h"

namespace tarvo {

// A label's width on the line: a withdrawn key leaves this many blanks.
inline constexpr int kKeyLabelWidth = 6;

void offerKey(Console& c, int key, const std::string& label);
// The start-up's holder initialisation withdraws with narrower blanks, as it always has.
void withdrawKey(Console& c, int key, int blanks = kKeyLabelWidth);

}  // namespace tarvo
