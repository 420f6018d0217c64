// `tarvo check`: what each analysis program labs use will make of a data file's records.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarvo {

// `args` are the words after "check". The verdicts go to `out`, messages to `err`. The
// status: 0 when every program reads every record of every file right, 1 otherwise, 2 for
// bad usage or a file that is no data file.
int runCheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string checkHelpText();

}  // namespace tarvo
