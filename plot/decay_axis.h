// The intensity-decay plot's horizontal axis, shared by the SVG and the terminal: the steps
// stand on the treatment axis (mT or C, the NRM at 0) where they have one, else evenly.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "plot/projection.h"
#include "step/saved_step.h"

namespace tarvo {

// Each step's place on the treatment axis and the axis's unit ("mT", "C"; empty when the
// steps mix treatments or one names none).
struct TreatmentAxis {
  std::vector<std::optional<double>> at;
  std::string unit;
};
TreatmentAxis treatmentAxisOf(const std::vector<SavedStep>& steps);

// The axis from 0 to a round end with four ticks for the plotted steps (indices into `at`);
// none, for steps spaced evenly, without a unit or where a plotted step has no place on it.
std::optional<AxisScale> decayAxisScale(const std::vector<std::optional<double>>& at,
                                        const std::string& unit,
                                        const std::vector<std::size_t>& plotted);

}  // namespace tarvo
