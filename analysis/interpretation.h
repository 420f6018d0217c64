// An interpretation: a fit the operator chose for a specimen, as the journal keeps it and
// the exports write it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/pca.h"
#include "analysis/site_mean.h"
#include "analysis/step_systems.h"

namespace tarvo {

struct Interpretation {
  long long id = 0;  // the journal's row; 0 before it is saved
  std::string at;    // UTC timestamp of the choice
  std::string specimen;
  std::string dataFile;  // the data file of the steps: the one their Saves wrote, or the one read
  CoordinateSystem system = CoordinateSystem::Specimen;
  FitKind kind = FitKind::Line;
  std::string firstNote, lastNote;  // the run's first and last step, by their notes
  // The run's treatment range on the axis of treatmentAxisValue, and its unit ("mT",
  // "C"; empty when the run mixes or names none).
  std::optional<double> stepMin, stepMax;
  std::string stepUnit;
  int n = 0;
  double dec = 0, inc = 0, mad = 0;  // degrees; a plane's are its pole's
  std::optional<double> dang;
  std::string comment;
  // The later interpretation of the same specimen and system that replaced it; 0 while
  // this one stands.
  long long supersededBy = 0;
  std::string instrument;  // read from a lab database: the instrument it came from
};

// The mean of interpretations (of one site, in one system): Fisher's of the lines, the
// combined mean when planes are among them.
SiteMean meanOfInterpretations(const std::vector<Interpretation>& list);

}  // namespace tarvo
