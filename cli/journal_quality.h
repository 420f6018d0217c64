// What `tarvo journal --specimen` shows of the quality checks below a specimen's readings:
// each try of a position with its verdict, and the weak ratios of its result.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "journal/journal.h"

namespace tarvo {

// The lines, each indented by four blanks; none when the journal kept no check.
std::vector<std::string> qualityLines(const std::vector<StoredTry>& tries,
                                      const std::optional<SpecimenCheck>& check);

}  // namespace tarvo
