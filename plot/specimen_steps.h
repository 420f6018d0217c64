// A saved step's vector in the specimen, geographic and tilt-corrected systems, for the
// plots.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "plot/projection.h"
#include "step/saved_step.h"

namespace tarvo {

enum class PlotSystem { Specimen = 0, Geographic = 1, Tilt = 2, Full = 3 };

// "specimen", "geographic", "tilt-corrected", "fully corrected"
const char* systemName(PlotSystem s);

// Indexed by PlotSystem; absent where the step has none: a specimen that was not oriented
// has no geographic one, a record whose numbers could not be read has none at all. The
// tilt-corrected vector is the geographic one when there is no foliation to correct. As
// from a record: angles (0, 0) mean not oriented. The fully corrected one is the journal's
// own direction of the Save in that system, with the modulus: a record has none.
using StepVectors = std::array<std::optional<PlotVector>, 4>;
StepVectors stepVectors(const SavedStep& step);

// Why a record's step has no vectors ("unreadable field at column 19"); empty when it has.
std::string unreadableText(const SavedStep& step);

}  // namespace tarvo
