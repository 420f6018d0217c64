// The block one saved specimen adds to the text report: the result area's content in
// nearly its screen layout, in the PC code page, lines ending in CR LF.
#pragma once

#include <string>

#include "output/result_lines.h"

namespace tarvo {

struct ReportInputs {
  const ResultContext& ctx;
  const SpecimenInfo& specimen;
  const PositionReadings& readings;
  const MagnetizationResult& result;
  const DirectionSet& directions;
};

// The whole block, from its code-1 line to the two closing empty lines.
std::string buildReportBlock(const ReportInputs& in);

}  // namespace tarvo
