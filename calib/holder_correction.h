// Measuring the empty holder's own remanence (F9).
#pragma once

#include "state/run_state.h"

namespace tarvo {

// The F9 handler of the main menu.
void runHolderCorrection(RunState& st);

}  // namespace tarvo
