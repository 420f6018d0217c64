// A saved step's vector in the specimen, geographic and tilt-corrected systems, from the
// step's own vector, angles and orientation parameters.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "analysis/vec3.h"
#include "step/saved_step.h"

namespace tarvo {

enum class CoordinateSystem { Specimen = 0, Geographic = 1, Tilt = 2 };

const char* coordinateSystemName(CoordinateSystem s);  // "specimen", "geographic", "tilt"
std::optional<CoordinateSystem> coordinateSystemNamed(const std::string& name);
// The archive's dir_tilt_correction: -1 specimen, 0 geographic, 100 tilt-corrected.
int tiltCorrectionCode(CoordinateSystem s);

// Indexed by CoordinateSystem, A/m. A specimen that was not oriented has no geographic or
// tilt-corrected vector; the tilt-corrected one is the geographic one when there is no
// foliation to correct. Angles (0, 0) mean not oriented, as a record has them. The caller
// knows whether the step's numbers were readable at all.
std::array<std::optional<Vec3>, 3> systemVectors(const SavedStep& step);

}  // namespace tarvo
