// The program as a whole: its command line, the wiring of the run state to the platform
// pieces, and the run from start-up to the end. The real entry (tarvo_main.cc) and the
// scenario tests share this wiring, so tests run the program as it is put together.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "files/version.h"
#include "journal/journal.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/serial.h"
#include "platform/waiter.h"
#include "state/run_state.h"

namespace tarvo {

class InstrumentModel;

struct CommandLine {
  std::string com1;                                  // empty: TARVO_COM1, else /dev/ttyS0
  std::string com2;                                  // empty: TARVO_COM2, else /dev/ttyS1
  std::vector<std::pair<char, std::string>> drives;  // --drive X=DIR, in order
  bool simulate = false;
  bool version = false;
  bool help = false;
};

struct CommandLineResult {
  std::optional<CommandLine> options;  // empty when the line is not understood
  std::string error;                   // what was wrong, for the usage message
};

// Parses the arguments after the program name.
CommandLineResult parseCommandLine(const std::vector<std::string>& args);

// The one-line usage summary.
std::string usageText();
// --help: the options, and the simulated instrument's standard, gains and phases, which an
// operator enters with F6 before calibrating a simulated run.
std::string helpText();

// Wires the run state as the program runs it: the console, clock and DOS view, the
// instrument link (console, settings, repeat state, serial ports), the upward hooks and
// the geological-file selection of the input-way question.
// `st` must stay where it is afterwards: the link points into it.
void wireRunState(RunState& st, Console& console, Clock& clock, InputWaiter& waiter, DosFs& fs,
                  SerialPortProvider& ports);

// Lets the simulated instrument follow what an operator would put into the holder: a
// specimen entered by name is the same rock each time, also in a later run in the same
// folder (kept in TARVO.SIM there), demagnetized to the step its note names.
void wireSimulatedOperator(RunState& st, InstrumentModel& model);

// Start-up, then the main menu, until the program ends; returns the exit status. The
// program holds the folder lock and its journal for the run; `run` describes it to the
// journal (version and working folder are filled in when empty). A start it refuses ends
// with kRefusedStartStatus, and `*refusal` (when given) says why, for the terminal after
// the screen is restored; it is left empty otherwise.
int runProgram(RunState& st, RunStart run = {}, std::string* refusal = nullptr);

}  // namespace tarvo
