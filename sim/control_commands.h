// The simulator's control commands, one per line, as a trainer or a test types them while
// the program runs: change what is in the holder, set the position, inject a fault.
// Each line gets one status line back, beginning "ok" or "error".
#pragma once

#include <string>

#include "sim/instrument_model.h"
#include "sim/specimen_catalogue.h"

namespace tarvo {

struct ControlResult {
  // What the front end still has to do to the line itself.
  enum class LineAction { None, HangUp, Vanish, Restore };

  std::string status;  // "ok ..." or "error ..."; empty for a blank or comment line
  bool quit = false;
  LineAction line = LineAction::None;
};

// `shelf` holds the rocks "rock NAME [NOTE]" places; without one that command is refused.
ControlResult runControlCommand(InstrumentModel& model, const std::string& line,
                                SpecimenCatalogue* shelf = nullptr);

// The command summary shown by "help" and by tk4sim --help.
std::string controlCommandHelp();

}  // namespace tarvo
