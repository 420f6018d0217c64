// A data file named on a subcommand's line, as the subcommands read it: whole, up to a cap
// no data file reaches, and split into its records.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "output/record_readers.h"

namespace tarvo {

// Reads `hostPath`. Nullopt, with one line on `err` ("COMMAND: SHOWN: no such file",
// "... not a regular file" for a FIFO or a device, left unopened, "... cannot be read",
// "... too large for a data file", "... not a data file: WHY"), when it holds no data file.
// SHOWN is printed escaped. A torn tail is the caller's to judge.
std::optional<DataFileRecords> readDataFileSource(const std::string& hostPath,
                                                  const std::string& shown,
                                                  const std::string& command, std::ostream& err);

// The same, split into text lines as the analysis programs read them (splitDataLines):
// empty lines are kept, so that what each program makes of them can be told.
std::optional<DataFileRecords> readDataLinesSource(const std::string& hostPath,
                                                   const std::string& shown,
                                                   const std::string& command, std::ostream& err);

}  // namespace tarvo
