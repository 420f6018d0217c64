// `tarvo check`: what each analysis program labs use will make of a data file's records,
// and whether a MagIC contribution is valid.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarvo {

// `args` are the words after "check". The verdicts go to `out`, messages to `err`. The
// status: 0 when every program reads every record of every file right, 1 otherwise, 2 for
// bad usage or a file that is no data file. With "--magic PATH" it validates a MagIC
// contribution instead: 0 valid, 1 findings, 2 bad usage or a PATH that holds none.
int runCheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string checkHelpText();

}  // namespace tarvo
