/*
 * Tests the entered parameters one by one and copies them into force only after the last passes,
 * so a mixed set never takes effect.
 */
#include "settings/orientation_parameters.h"

#include <cmath>
#include <cstddef>

namespace tarvo {

bool isLegalOrientationParameter(int index, float value) {
  if (index == 1 || index == 3) {
    // The negated form also rejects NaN, before the cast to int below.
    if (!(value >= 3 && value <= 12)) return false;
    // 3.4 rounds to 3 and passes; 2.9 has already failed the range.
    return static_cast<int>(std::nearbyint(value)) % 3 == 0;
  }
  if (index == 2 || index == 4) return value == 0 || value == 90;
  return false;
}

void validateOrientationParameters(InstrumentConfig& cfg) {
  for (int k = 1; k <= 4; ++k) {
    if (!isLegalOrientationParameter(k, cfg.enteredOrientationParams[static_cast<size_t>(k - 1)])) {
      cfg.orientationIllegal = true;
      return;
    }
  }
  cfg.orientationParams = cfg.enteredOrientationParams;
  cfg.orientationIllegal = false;
}

}  // namespace tarvo
