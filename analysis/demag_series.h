// Figures of a whole demagnetization series: the treatment axis a step stands at, the
// vector difference sum and the fraction of the NRM that remains.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/vec3.h"
#include "instrument/treatment_step.h"

namespace tarvo {

// The step's place on the treatment axis: mT for a field, degrees C for heating, 0 for the
// NRM; none for a note that names no treatment.
std::optional<double> treatmentAxisValue(const TreatmentStep& t);
// "mT", "C", or "" when the series mixes treatments or names none.
std::string treatmentAxisUnit(const std::vector<TreatmentStep>& steps);

// A run of steps on the treatment axis: its unit and its least and greatest value; no range
// when the unit is empty.
struct TreatmentRange {
  std::string unit;
  std::optional<double> min, max;
};
TreatmentRange treatmentRange(const std::vector<TreatmentStep>& steps);

// The vector difference sum remaining at each step: the lengths of the differences from it
// to the last step, plus the last vector itself (the part no step removed). The first is the
// series' VDS. Empty for no steps.
std::vector<double> vdsCurve(const std::vector<Vec3>& vectors);

// The last step's intensity over the first's (the NRM's); none when the first is zero or
// there are no steps.
std::optional<double> remainingFraction(const std::vector<Vec3>& vectors);

}  // namespace tarvo
