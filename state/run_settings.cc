/*
 * Edits the one configuration a run works from and keeps the values that depend on each other in
 * step. Single settings are passed on to free functions that change config_, while volume,
 * standard and holder edits are worked out here. The edits change memory only; save() writes them
 * out.
 */
#include "state/run_settings.h"

#include "settings/orientation_parameters.h"

namespace tarvo {

void RunSettings::setHolderType(HolderType type) {
  // The tarvo:: qualifier is needed: inside the class the member of the same name hides the free
  // function.
  tarvo::setHolderType(config_, type);
}

void RunSettings::setSpecimenShape(SpecimenShape shape) {
  tarvo::setSpecimenShape(config_, shape);
}

void RunSettings::setRotationSpeed(RotationSpeed speed) {
  tarvo::setRotationSpeed(config_, speed);
}

void RunSettings::setSerialPort(int port) {
  tarvo::setSerialPort(config_, port);
}

void RunSettings::enterOrientationParameters(const std::array<float, 4>& entered) {
  // The entered set is stored before it is checked, so a refused set stays readable in
  // enteredOrientationParams.
  config_.enteredOrientationParams = entered;
  validateOrientationParameters(config_);
}

void RunSettings::validateOrientation() {
  validateOrientationParameters(config_);
}

void RunSettings::changeSpecimenVolume(float volume) {
  // The factor needs the old volume, so it is taken before the overwrite: 10 to 5 gives 2, and a
  // holder pair {2, -4} becomes {4, -8}.
  float factor = config_.specimenVolume / volume;
  config_.specimenVolume = volume;
  for (float& v : config_.standardHolderRemanence) v *= factor;
  for (ComponentPair& pair : config_.autoHolderRemanence)
    for (float& v : pair) v *= factor;
}

void RunSettings::changeCalibrationStandard(float magnetization, float volume) {
  config_.standardMagnetization = magnetization;
  config_.standardVolume = volume;
  config_.activeGain = 1.0f;
  config_.gainHigh = 1.0f;
  config_.gainLow = 1.0f;
}

void RunSettings::useSpeedCalibration() {
  tarvo::useSpeedCalibration(config_);
}

void RunSettings::keepSpeedCalibration() {
  tarvo::keepSpeedCalibration(config_);
}

void RunSettings::setCalibrationInForce(float gain, float phase) {
  config_.activeGain = gain;
  config_.activePhase = phase;
}

void RunSettings::markUncalibrated() {
  // With no stored gain for the speed in use the pointer is null, and only the gain in force
  // becomes 1.
  if (float* gain = speedCalibration(config_).gain) *gain = 1;
  config_.activeGain = 1;
}

void RunSettings::keepStandardHolderRemanence(const ComponentPair& pair) {
  config_.standardHolderRemanence = pair;
}

void RunSettings::keepAutoHolderRemanence(const std::array<ComponentPair, 3>& pairs) {
  config_.autoHolderRemanence = pairs;
}

void RunSettings::clearHolderRemanence() {
  config_.standardHolderRemanence = {};
  config_.autoHolderRemanence = {};
}

void RunSettings::cycleTectonicCorrection() {
  switch (tectonic_) {
    case TectonicCorrection::None:
      tectonic_ = TectonicCorrection::Tilt;
      break;
    case TectonicCorrection::Tilt:
      tectonic_ = TectonicCorrection::Full;
      break;
    case TectonicCorrection::Full:
      tectonic_ = TectonicCorrection::None;
      break;
  }
}

}  // namespace tarvo
