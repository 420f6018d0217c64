// The measuring routine opened by F1: specimen entry, the routine's keys, Save and Kill.
#pragma once

#include "shell/run_state.h"

namespace tarvo {

// The F1 handler of the main menu.
void startMeasuringRoutine(RunState& st);

}  // namespace tarvo
