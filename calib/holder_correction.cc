// Placeholder until the holder correction is written: F9 does nothing harmful.
#include "calib/holder_correction.h"

namespace tarvo {
void runHolderCorrection(RunState&) {}
}  // namespace tarvo
