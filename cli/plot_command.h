// `tarvo plot`: the Zijderveld, equal-area and intensity-decay plots of a specimen's steps
// as an SVG file, from data files or this folder's journal.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace tarvo {

// `args` are the words after "plot". The date in the title is `clock`'s for data files, the
// last step's for the journal. Messages go to `err`, the files written are named on `out`.
// The status: 0 when the plot was written; 1 when the specimen has no step to plot; 2 for
// bad usage, a source that cannot be read or an output that cannot be written.
int runPlotCommand(const std::vector<std::string>& args, const std::string& hostFolder,
                   const Clock& clock, std::ostream& out, std::ostream& err);

std::string plotUsageText();

}  // namespace tarvo
