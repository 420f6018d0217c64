// `tarvo fit`: a line or plane fitted to a run of a specimen's steps, or the mean of a
// site's kept interpretations, for scripts; --save keeps the fit in the journal.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace tarvo {

// `args` are the words after "fit". The fit or mean on `out`, messages on `err`. The status:
// 0 for a fit (saved when asked); 1 when no fit can be made, and why; 2 for bad usage, a step
// or source that cannot be found or read, or a journal that cannot be written.
int runFitCommand(const std::vector<std::string>& args, const std::string& hostFolder,
                  const Clock& clock, std::ostream& out, std::ostream& err);

std::string fitUsageText();

}  // namespace tarvo
