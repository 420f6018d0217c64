// Loading and saving ZUZOR4.CFG, the settings file in the current directory, with the
// dialogue that creates a new file when it is missing or damaged at start-up.
#pragma once

#include <string>

#include "files/config_file.h"
#include "state/run_state.h"

namespace tarvo {

enum class ConfigLoadMode {
  Startup,  // a missing or damaged file runs the create-or-exit dialogue
  Reload,   // mid-run: a missing or damaged file is reported and memory is kept
};

// Host path of ZUZOR4.CFG in the current directory.
std::string configurationHostPath(const Wiring& wiring);

// Reads ZUZOR4.CFG into st.settings().config() and sets the derived values (active gain and phase,
// the holder-ready flag). Startup: on a missing or damaged file runs the dialogue; "C" sets the
// new-file defaults and saves them, "E" terminates without saving. Reload: a
// missing or damaged file shows a "###" line in the message area, leaves st.settings().config() as
// it was (the next save writes it back) and returns false. True when the file was read whole.
bool loadConfiguration(RunState& st, ConfigLoadMode mode = ConfigLoadMode::Startup);

// Replaces ZUZOR4.CFG with the values in memory, atomically: a failure leaves the old file
// whole and shows " ### Configuration file could not be written" at row 24. False then.
bool saveConfiguration(const Wiring& wiring, const RunSettings& settings, RunJournal& journaling);

}  // namespace tarvo
