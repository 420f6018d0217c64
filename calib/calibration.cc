// Placeholder until the calibration is written: F5 does nothing harmful.
#include "calib/calibration.h"

namespace tarvo {
void runCalibration(RunState&) {}
}  // namespace tarvo
