// The main menu's settings commands (F2 with a link, F3, F4, F6, F7, F8). Each redraws the
// status panel and asks the menu to start its next cycle; all but F2 and F7 save the
// configuration first. F3, F4 and F6 also run unasked when their values are out of range.
#pragma once

#include "state/run_state.h"

namespace tarvo {

// F2 with a link: None -> Tilt -> Full -> None. Never saved; each run starts at Tilt.
void toggleTectonicCorrection(RunState& st);

// F3: asks P1-P4 until each is legal. While the entered set is illegal (the correction
// form) only the illegal parameters are asked, under an alert on row 19.
void editOrientationParameters(RunState& st);

// F4: asks the specimen volume (0.01-15.5 ccm) and rescales every holder remanent value,
// which is referred to the volume, by old / new.
void editSpecimenVolume(RunState& st);

// F6: asks the standard's magnetization (5-20 A/m) and volume (1-16 ccm), and marks the
// instrument as not calibrated (gains 1.0).
void editCalibrationStandard(RunState& st);

// F7: next holder type (Auto -> SemiAuto -> Manual -> Auto); for Auto and SemiAuto also
// the specimen shape, chosen with F7 (cylinder) or F8 (cube, confirmed). Not saved.
void cycleHolderType(RunState& st);

// F8: after a Y/N warning, switches the rotation speed, tells the instrument, takes that
// speed's gain and phase and zeroes the holder remanent values.
void changeRotationSpeed(RunState& st);

}  // namespace tarvo
