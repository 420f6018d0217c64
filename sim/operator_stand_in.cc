/*
 * Draws random specimen vectors and puts one, the standard or nothing into the model's holder.
 */
#include "sim/operator_stand_in.h"

#include <cmath>

#include "sim/instrument_model.h"

namespace tarvo {

SimVector randomSpecimenVector(std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> decades(-3.0, 0.0);
  double x, y, z, n2;
  do {  // rejection keeps the direction uniform
    x = unit(rng);
    y = unit(rng);
    z = unit(rng);
    n2 = x * x + y * y + z * z;
  } while (n2 > 1.0 || n2 < 1e-6);
  // Dividing by the root of n2 leaves a unit vector, so the power of ten alone sets the modulus: a
  // draw of -2 gives 0.01 A/m. The lower bound on n2 in the loop keeps the divisor away from zero.
  const double scale = std::pow(10.0, decades(rng)) / std::sqrt(n2);
  return {static_cast<float>(x * scale), static_cast<float>(y * scale),
          static_cast<float>(z * scale)};
}

void placeForOperator(InstrumentModel& model, HolderContent content) {
  switch (content) {
    case HolderContent::Standard:
      model.placeStandard();
      break;
    case HolderContent::Empty:
      model.emptyHolder();
      break;
    case HolderContent::NewSpecimen: {
      SimVector m = randomSpecimenVector(model.operatorRandom());
      model.placeSpecimen(m.x, m.y, m.z, model.options().volume);
      break;
    }
  }
}

}  // namespace tarvo
