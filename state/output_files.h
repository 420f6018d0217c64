// The data file and report chosen at start-up.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

struct OutputFiles {
  bool open = false;         // false for a run started with "!"
  std::string dataPath;      // DOS form, upper case, ending in "\"
  std::string dataName;      // as typed
  std::string dataFile;      // dataPath + dataName + ".TK4" (DOS form)
  std::string reportFile;    // dataPath + dataName + ".TXT" (DOS form)
  std::string dataHostPath;  // the same files on the host file system
  std::string reportHostPath;
  int dataFd = -1;    // open for record access from start-up to the end
  int reportFd = -1;  // open for appending
  std::int16_t recordCount = 0;
  bool appendMode = false;
};

}  // namespace tarvo
