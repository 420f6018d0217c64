// The configuration file: 13 text lines of settings and calibration constants.
#pragma once

#include <string>
#include <string_view>

#include "files/instrument_config.h"

namespace tarvo {

// P1/P3 (index 1, 3): 3..12 and, rounded to the nearest whole number, a multiple of 3.
// P2/P4 (index 2, 4): exactly 0 or 90.
bool isLegalOrientationParameter(int index, float value);

// Sets orientationIllegal from the entered parameters; when all four are legal they are
// copied into orientationParams.
void validateOrientationParameters(InstrumentConfig& cfg);

// The whole file text: 13 lines of 74 characters, each ended by CR LF.
std::string formatConfiguration(const InstrumentConfig& cfg);

enum class ConfigLoadStatus { Ok, Missing, Damaged };

// Reads the file text into `cfg`. Values read before a damaged line stay in `cfg`.
// `holderReady` is set when the holder type read is SemiAuto, and left alone otherwise.
ConfigLoadStatus parseConfiguration(std::string_view text, InstrumentConfig& cfg,
                                    bool& holderReady);

// Missing when the file cannot be opened, otherwise as parseConfiguration.
ConfigLoadStatus loadConfigurationFile(const std::string& hostPath, InstrumentConfig& cfg,
                                       bool& holderReady);

// Replaces the file as a whole (temporary file, then rename); false, with the old file
// left intact, on any failure.
bool saveConfigurationFile(const std::string& hostPath, const InstrumentConfig& cfg);

// The values a new configuration starts from.
void setNewConfigurationDefaults(InstrumentConfig& cfg);

}  // namespace tarvo
