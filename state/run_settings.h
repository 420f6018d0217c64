// The instrument's settings for a run, their edits and their save, and the run-wide choices
// the status panel shows. The configuration changes only through the operations below.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "quality/quality_settings.h"
#include "settings/instrument_config.h"

namespace tarvo {

class RunSettings {
 public:
  const InstrumentConfig& config() const { return config_; }

  // A whole configuration takes the place of the one in force: one read from the file, a
  // new file's, or the values a resumed specimen was measured with.
  void adopt(const InstrumentConfig& config) { config_ = config; }

  // The enumerations and the port, stored as the file holds them.
  void setHolderType(HolderType type);
  void setSpecimenShape(SpecimenShape shape);
  void setRotationSpeed(RotationSpeed speed);
  void setSerialPort(int port);

  // The operator's P1-P4, in force once all four are legal (validateOrientationParameters).
  void enterOrientationParameters(const std::array<float, 4>& entered);
  // The entered parameters validated again as a set.
  void validateOrientation();

  // A new specimen volume; the holder values, referred to the volume in force, scale with it.
  void changeSpecimenVolume(float volume);
  // A new calibration standard: both calibrations are void until the next one.
  void changeCalibrationStandard(float magnetization, float volume);

  // The calibration of the speed in use: the stored pair put in force, the pair in force
  // stored, a calibration's new pair in force (not yet stored), and a gain of 1 in force and
  // stored, which makes the menu ask for a calibration and withhold measuring.
  void useSpeedCalibration();
  void keepSpeedCalibration();
  void setCalibrationInForce(float gain, float phase);
  void markUncalibrated();

  // A holder correction's values kept, and the values dropped when the speed they were
  // measured at changes.
  void keepStandardHolderRemanence(const ComponentPair& pair);
  void keepAutoHolderRemanence(const std::array<ComponentPair, 3>& pairs);
  void clearHolderRemanence();

  // Writes the configuration through the hook the program sets when it starts
  // (shell/program.cc); false when the file was not written or there is no hook.
  bool save() const { return save_ && save_(); }
  void onSave(std::function<bool()> hook) { save_ = std::move(hook); }
  bool saves() const { return static_cast<bool>(save_); }

  TectonicCorrection tectonic() const { return tectonic_; }
  void setTectonicCorrection(TectonicCorrection mode) { tectonic_ = mode; }
  // None, Tilt, Full, then None again.
  void cycleTectonicCorrection();

  // TARVO's own quality limits (TARVO.QCF), read once at start-up, and the lines the
  // title screen shows of them (bad values, the calibration's age).
  const QualitySettings& quality() const { return quality_; }
  const std::vector<std::string>& qualityNotices() const { return qualityNotices_; }
  void adoptQuality(const QualitySettings& limits, std::vector<std::string> notices = {}) {
    quality_ = limits;
    qualityNotices_ = std::move(notices);
  }

  // " H" or " L": the rotation speed as the status panel last showed it.
  const std::string& speedLetter() const { return speedLetter_; }
  void showSpeedLetter(std::string letter) { speedLetter_ = std::move(letter); }

 private:
  InstrumentConfig config_;
  std::function<bool()> save_;
  TectonicCorrection tectonic_ = TectonicCorrection::Tilt;
  std::string speedLetter_ = " H";
  QualitySettings quality_;
  std::vector<std::string> qualityNotices_;
};

}  // namespace tarvo
