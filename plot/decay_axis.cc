/*
 * Places the steps on the treatment axis, then scales that axis. The unit comes from all the
 * steps, so one that is not plotted can still leave the axis without a unit and so without a
 * scale.
 */
#include "plot/decay_axis.h"

#include <algorithm>

#include "analysis/demag_series.h"

namespace tarvo {

TreatmentAxis treatmentAxisOf(const std::vector<SavedStep>& steps) {
  TreatmentAxis axis;
  std::vector<TreatmentStep> treatments;
  for (const SavedStep& step : steps) {
    axis.at.push_back(treatmentAxisValue(step.treatment));
    treatments.push_back(step.treatment);
  }
  axis.unit = treatmentAxisUnit(treatments);
  return axis;
}

std::optional<AxisScale> decayAxisScale(const std::vector<std::optional<double>>& at,
                                        const std::string& unit,
                                        const std::vector<std::size_t>& plotted) {
  if (unit.empty()) return std::nullopt;
  double most = 0;
  for (std::size_t i : plotted) {
    if (i >= at.size() || !at[i] || *at[i] < 0) return std::nullopt;
    most = std::max(most, *at[i]);
  }
  // Plotted steps at 250 give an axis to 400; when all stand at 0, 1 replaces the zero range.
  return roundAxisScale(most > 0 ? most : 1, 4);
}

}  // namespace tarvo
