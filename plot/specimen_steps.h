// The demagnetization steps of one specimen, gathered from data-file records, as vectors in
// the specimen, geographic and tilt-corrected systems.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/specimen_name.h"  // sameSpecimenName, for the steps' users
#include "plot/projection.h"

namespace tarvo {

enum class PlotSystem { Specimen = 0, Geographic = 1, Tilt = 2 };

const char* systemName(PlotSystem s);  // "specimen", "geographic", "tilt-corrected"

struct SpecimenStep {
  std::string name;  // as saved, blanks trimmed
  std::string note;  // the treatment as saved ("NRM", "AF20", "T350", ...), may be empty
  // The step's vector in each system; absent where the step has none (a specimen that was
  // not oriented has no geographic one) or where a field could not be read.
  std::array<std::optional<PlotVector>, 3> vector;
  std::string problem;  // why the record could not be read; empty when it could
};

// Every record of a data file's bytes, in file order: whole 82-byte records up to the first
// whose name field is ten zero bytes. The tilt-corrected vector is the geographic one when
// the record holds no foliation (there is nothing to correct).
std::vector<SpecimenStep> stepsFromDataFile(std::string_view bytes);

// A step from its specimen vector (A/m) and what it was measured under: the six angles as
// the program holds them (specimen 1, 2; foliation azimuth, dip; lineation trend, plunge)
// and P1-P4. As from a record: angles (0, 0) mean not oriented.
SpecimenStep specimenStepOf(const std::string& name, const std::string& note,
                            const PlotVector& specimen, const std::array<double, 6>& angles,
                            const std::array<double, 4>& orientationParams);

}  // namespace tarvo
