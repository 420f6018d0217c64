// `tarvo check`: what each analysis program labs use will make of a data file's records,
// and whether a MagIC contribution is valid.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarvo {

// `args` are the words after "check". The verdicts go to `out`, messages to `err`. The
// status: 0 when every program reads every record of every file right, 1 otherwise, 2 for
// bad usage or a file that is no data file. With "--magic PATH" it validates a MagIC
// contribution instead: 0 valid, 1 findings, 2 bad usage or a PATH that holds none, 3 valid
// with warnings of what a named consumer refuses or misreads.
int runCheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The verdict on a MagIC contribution with that many findings and consumer warnings, in
// words ("no findings, a valid MagIC 3.0 contribution") and as the exit status above: the
// one verdict of both the check and the export.
std::string magicVerdictText(std::size_t findings, std::size_t warnings);
int magicVerdictStatus(std::size_t findings, std::size_t warnings);

std::string checkHelpText();

}  // namespace tarvo
