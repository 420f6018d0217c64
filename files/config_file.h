// The configuration file "ZUZOR4.CFG": thirteen text lines of values in fixed columns, each
// followed by a label from column 30. Reader and writer share one description of the lines.
#pragma once

#include <string>
#include <string_view>

#include "settings/instrument_config.h"

namespace tarvo {

inline constexpr const char* kConfigurationFileName = "ZUZOR4.CFG";

// The whole file text: thirteen lines of 74 characters, each ended by CR LF.
std::string formatConfiguration(const InstrumentConfig& cfg);

enum class ConfigLoadStatus { Ok, Missing, Damaged };

// Reads the file text into `cfg` line by line, with the corrections and derived values of a
// load (port, parameters, holder type, active gain and phase; `holderReady` is set for the
// semi-automatic holder). Values read before a damaged or missing line stay in `cfg`.
ConfigLoadStatus parseConfiguration(std::string_view text, InstrumentConfig& cfg,
                                    bool& holderReady);

// Reads the file at `hostPath`; Missing when it cannot be opened, Damaged when a read fails.
ConfigLoadStatus loadConfigurationFile(const std::string& hostPath, InstrumentConfig& cfg,
                                       bool& holderReady);

// Replaces the file at `hostPath` as a whole (temporary file, sync, rename); false, with
// the old file left as it was, on any failure.
bool saveConfigurationFile(const std::string& hostPath, const InstrumentConfig& cfg);

// The built-in values a newly created file starts from; the other values stay.
void setNewConfigurationDefaults(InstrumentConfig& cfg);

}  // namespace tarvo
