// Gain and phase calibration against the standard (F5).
#pragma once

#include "shell/run_state.h"

namespace tarvo {

// The F5 handler of the main menu.
void runCalibration(RunState& st);

}  // namespace tarvo
