// The main menu's "Current setting" screen: the settings on rows 3-13 beside their labels,
// the calibration constants and the holder remanent values below them.
#pragma once

#include "state/run_state.h"

namespace tarvo {

// Clears rows 1-24 and draws the panel. Also corrects a stored holder type, specimen
// shape or speed that is none of its kind (to Manual, Cylinder, High), sets the position
// count and the speed letter, and clears the routine's specimen-open flag.
void drawStatusPanel(RunState& st);

}  // namespace tarvo
