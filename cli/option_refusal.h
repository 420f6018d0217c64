// The words `tarvo journal` and `tarvo plot` refuse a command line with.
#pragma once

#include <string>

#include "platform/command_line.h"

namespace tarvo {

// Empty when the line was read to its end; else "--since needs a value", "--csv takes no
// value", "unknown option \"--bogus\"". "--bogus=x" is refused for its value, as "--csv=x" is.
std::string optionRefusal(const ParsedOptions& parsed);

}  // namespace tarvo
