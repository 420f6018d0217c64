// The four orientation parameters P1-P4 as the operator enters them, and when they come into
// force.
#pragma once

#include "settings/instrument_config.h"

namespace tarvo {

// Whether `value` is legal as orientation parameter P`index` (1..4): P1 and P3 one of
// 3, 6, 9, 12 (rounded to nearest, halves to even, within 3..12); P2 and P4 exactly 0 or 90.
bool isLegalOrientationParameter(int index, float value);

// Validates the entered parameters as a set: all legal copies them into the parameters in
// force and clears `orientationIllegal`; otherwise sets it and leaves those in force.
void validateOrientationParameters(InstrumentConfig& cfg);

}  // namespace tarvo
