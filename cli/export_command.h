// `tarvo export`: results for analysis elsewhere, from data files or the folder's journal.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarvo {

// `args` are the words after "export". The written file's name goes to `out` (or the CSV
// itself for FILE "-"), messages to `err`. The status: 0 when the file was written, 1 when
// there was nothing to export (no results), 2 for bad usage, no journal or unreadable input.
int runExportCommand(const std::vector<std::string>& args, const std::string& hostFolder,
                     std::ostream& out, std::ostream& err);

std::string exportHelpText();

}  // namespace tarvo
