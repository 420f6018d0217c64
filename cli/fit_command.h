// `tarvo fit`: a line or plane fitted to a run of a specimen's steps, or the mean of a
// site's kept interpretations, for scripts; --save keeps the fit in the journal.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "analysis/interpretation.h"
#include "magic/magic_export.h"
#include "platform/clock.h"

namespace tarvo {

// `args` are the words after "fit". The fit or mean on `out`, messages on `err`. The status:
// 0 for a fit (saved when asked); 1 when no fit can be made, and why; 2 for bad usage, a step
// or source that cannot be found or read, or a journal that cannot be written.
int runFitCommand(const std::vector<std::string>& args, const std::string& hostFolder,
                  const Clock& clock, std::ostream& out, std::ostream& err);

std::string fitUsageText();

class Journal;
struct SavedStep;

// A note names a step when it reads the same (blanks and case aside) or names the same
// treatment: "AF 20" finds the step saved as "A20".
bool namesStep(const std::string& given, const SavedStep& step);

// The standing interpretations in `system` of the specimens of site `site`, named as the
// export names them.
std::vector<Interpretation> siteInterpretations(Journal& journal, const std::string& site,
                                                CoordinateSystem system, const MagicNaming& naming);

}  // namespace tarvo
