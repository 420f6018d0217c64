// Gain and phase calibration against the standard (F5), and the steps it shares with the
// holder correction (F9).
#pragma once

#include <string_view>

#include "console/console.h"
#include "state/run_state.h"

namespace tarvo {

// The F5 handler of the main menu.
void runCalibration(RunState& st);

// Gain for a reading of the standard: moment / (modulus + 1e-12), 999.999 when that is
// above 1000 (a zero reading).
float calibrationGain(float standardMoment, float r1, float r2);

// True when the gain lies within 0.85 to 1.15 times the speed's nominal gain and the phase
// within 25 degrees of its nominal phase, bounds included. High (0): 6.8 and -38; Low (1):
// 72 and 72. Any other speed value is not checked.
bool calibrationAccepted(float rotationSpeed, float gain, float phaseDeg);

// --- shared with the holder correction ---

// Presses of F1-F10 are dropped while an instance lives, so no menu command starts in the
// middle of an instrument exchange; they act again on every way out.
class FunctionKeysDropped {
 public:
  explicit FunctionKeysDropped(Console& console) : console_(console) {
    console_.setDropFunctionKeys(true);
  }
  ~FunctionKeysDropped() { console_.setDropFunctionKeys(false); }
  FunctionKeysDropped(const FunctionKeysDropped&) = delete;
  FunctionKeysDropped& operator=(const FunctionKeysDropped&) = delete;

 private:
  Console& console_;
};

// Asks the instrument for the Normal measuring time (byte 26); the state becomes Normal
// only when the reply confirms it, the revolution count 880 in any case.
void selectNormalMeasuringTime(InstrumentLink& link);

// Prints " --> Press any key to continue" at row 23 and waits, so a "###" notice of the
// settings file stays readable before the status panel is drawn over it.
void holdNotice(Console& console);

}  // namespace tarvo
