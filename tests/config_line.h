// One line of a configuration file as a test expects or plants it: the values, blanks to
// column 29, the label padded to column 74, CR LF.
#pragma once

#include <string>

namespace tarvo {

inline std::string configLine(const std::string& values, const std::string& label) {
  std::string line = values;
  line.resize(29, ' ');
  line += label;
  line.resize(74, ' ');
  return line + "\r\n";
}

}  // namespace tarvo
