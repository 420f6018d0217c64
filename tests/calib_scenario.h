// What the calibration and holder-correction scenarios share: the simulated instrument
// with options of the test's choosing, the settings file edited line by line, and
// actions hooked to the moment a command byte reaches the instrument.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "dialogue/configuration.h"
#include "link/instrument_link.h"
#include "sim/instrument_model.h"
#include "tests/scenario.h"

namespace tarvo {

class CalibScenario : public Scenario {
 protected:
  // Replaces the instrument before the line is opened.
  void useInstrument(const SimOptions& options) { instrument = InstrumentModel(options); }

  // Values (columns 1-29) of line `n` of the settings file, keeping its label.
  void setConfigValues(int n, std::string values) const {
    std::string text = readFile(kConfigurationFileName);
    values.resize(29, ' ');
    text.replace(lineStart(n), 29, values);
    writeFile(kConfigurationFileName, text);
  }
  std::string configLine(int n) const {
    return readFile(kConfigurationFileName).substr(lineStart(n), 74);
  }

  // Loads the settings as start-up does and opens the line to the instrument.
  void startSession() {
    ASSERT_TRUE(loadConfiguration(st));
    ASSERT_TRUE(openPort(st.link(), 1));
  }

  // Runs `action` when the instrument receives `code` for the `nth` time.
  void onCommand(char code, int nth, std::function<void()> action) {
    auto seen = std::make_shared<int>(0);
    instrument.setLogSink(
        [this, code, nth, seen, action = std::move(action)](const SimLogEntry& e) {
          if (e.kind != SimLogEntry::Kind::Received) return;
          const std::string& bytes = instrument.receivedBytes();
          if (!bytes.empty() && bytes.back() == code && ++*seen == nth) action();
        });
  }

  // The bytes the program sent after the session started.
  std::string commandsSent() const { return instrument.receivedBytes(); }

 private:
  static std::size_t lineStart(int n) { return static_cast<std::size_t>(n - 1) * 76; }
};

}  // namespace tarvo
