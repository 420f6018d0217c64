// The fixed label texts of the status panel, one per setting, each 50 characters wide so
// that a panel row filled from column 30 ends at column 79.
#pragma once

#include <string>

namespace tarvo {

constexpr int kParameterLabelCount = 22;
constexpr int kParameterLabelWidth = 50;

// Label `entry` (0-21), padded with blanks to 50 characters. Entry 16 has no text and
// comes back empty, as does any entry outside the table.
const std::string& parameterLabel(int entry);

}  // namespace tarvo
