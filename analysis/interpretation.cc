/*
 * Sorts fits into lines and plane poles, each as a unit vector so that its n and MAD carry no
 * weight, and has combinedMean average them.
 */
#include "analysis/interpretation.h"

namespace tarvo {

SiteMean meanOfInterpretations(const std::vector<Interpretation>& list) {
  std::vector<Vec3> lines, poles;
  for (const Interpretation& i : list)
    (i.kind == FitKind::Plane ? poles : lines).push_back(unitVector({i.dec, i.inc}));
  return combinedMean(lines, poles);
}

}  // namespace tarvo
