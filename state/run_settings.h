// The instrument's settings for a run and the run-wide choices the status panel shows.
#pragma once

#include <string>

#include "settings/instrument_config.h"

namespace tarvo {

class RunSettings {
 public:
  const InstrumentConfig& config() const { return config_; }
  // The configuration to change in place: the settings dialogues, the link check's port
  // and the calibration's results. The saveConfiguration hook keeps a change on disk.
  InstrumentConfig& editConfig() { return config_; }

  TectonicCorrection tectonic() const { return tectonic_; }
  void setTectonicCorrection(TectonicCorrection mode) { tectonic_ = mode; }
  // None, Tilt, Full, then None again.
  void cycleTectonicCorrection();

  // " H" or " L": the rotation speed as the status panel last showed it.
  const std::string& speedLetter() const { return speedLetter_; }
  void showSpeedLetter(std::string letter) { speedLetter_ = std::move(letter); }

 private:
  InstrumentConfig config_;
  TectonicCorrection tectonic_ = TectonicCorrection::Tilt;
  std::string speedLetter_ = " H";
};

}  // namespace tarvo
