#include "cli/saved_steps.h"

#include <cmath>

namespace tarvo {

SpecimenStep stepOfSavedResult(const SavedResult& saved) {
  const ResultEvent& r = saved.result;
  double scale = std::pow(10.0, r.exponent);  // x, y, z are on the readings' common exponent
  std::array<double, 6> angles{};
  for (int i = 0; i < 6; ++i) angles[i] = saved.specimen.angles[i].value;
  return specimenStepOf(saved.specimen.name, saved.specimen.note,
                        {r.x * scale, r.y * scale, r.z * scale}, angles,
                        saved.specimen.orientationParams);
}

}  // namespace tarvo
