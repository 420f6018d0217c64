// How the program ends: the orderly termination sequence, the abrupt end for an unusable
// data file, and the exit question of F10. Ending is an exception, ProgramTerminated, that
// the program's entry catches once the screen shows the end; the terminal is restored there.
#pragma once

#include <string>
#include <utility>

#include "state/run_state.h"

namespace tarvo {

// The exit status of a start the program refused (its folder held by another program or
// not lockable, a data file it cannot use), so that a shell sees nothing was measured.
inline constexpr int kRefusedStartStatus = 1;

// Thrown once the program has ended; `status` is the exit status.
struct ProgramTerminated {
  explicit ProgramTerminated(int exitStatus = 0, std::string why = {})
      : status(exitStatus), reason(std::move(why)) {}
  int status = 0;
  // Why a refused start ended, for the operator's terminal once the screen is restored
  // (restoring it wipes the program's own screen); empty for every other end.
  std::string reason;
};

// The termination sequence: saves the configuration when `saveConfig` is set (only an exit
// from the main menu does), sounds the end tone, shows "      *** Program terminated" at
// row 23, column 52, closes every open file and the serial port, clears the function keys,
// then throws ProgramTerminated{0}.
[[noreturn]] void terminateProgram(RunState& st, bool saveConfig);

// The end for a data file whose records 1 to 1000 all hold names: prints
// "### Invalid Data File : " and the file as a line, closes every open file and ends at
// once (no save, no tone, no message) as a refused start.
[[noreturn]] void endForInvalidDataFile(const Wiring& wiring, DataFiles& files,
                                        InstrumentLink& link);

// The end after SIGTERM or SIGHUP: the termination sequence without the save and the tone,
// so nothing is written and nothing waits; then ProgramTerminated{0} is thrown.
[[noreturn]] void endOnTerminationRequest(RunState& st);

// The F10 handler of the main menu: asks "Confirm Exit [Y/N]"; "Y" stops the instrument
// (when the link is up) and terminates with the configuration saved; any other key erases
// the question and returns.
void confirmExit(RunState& st);

// Closes the data file, the report, the geological file and the serial port; safe to call
// more than once.
void closeAllFiles(DataFiles& files, InstrumentLink& link);

}  // namespace tarvo
