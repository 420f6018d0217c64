// The operator program: reads the command line, sets up the terminal, the serial ports (or
// the built-in simulator) and the DOS view, and runs TARVO until it ends.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "cli/export_command.h"
#include "cli/fit_command.h"
#include "cli/journal_command.h"
#include "cli/plot_command.h"
#include "cli/ports_command.h"
#include "cli/view_command.h"
#include "console/console.h"
#include "dialogue/termination.h"
#include "lab/lab_command.h"
#include "platform/background_process.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/poll_waiter.h"
#include "platform/serial_names.h"
#include "platform/serial_posix.h"
#include "platform/terminal_ncurses.h"
#include "platform/terminal_restore.h"
#include "shell/program.h"
#include "sim/control_commands.h"
#include "sim/instrument_model.h"
#include "sim/sim_serial.h"
#include "state/run_state.h"
#include "text/escape_text.h"

namespace {

using namespace tarvo;

std::string hostDirectory(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(dir, ec);
  return ec ? dir : p.lexically_normal().string();
}

// TARVO_SIM_WOBBLE="K [DEG] [N]" makes the simulated instrument's position K noisy, as
// tk4sim's "wobble" command does: what a trainer shows the re-measure of a noisy position
// with. Checked before the terminal is taken, so a wrong value is told on the plain screen.
const char* simulatedWobble(std::string& error) {
  const char* wobble = std::getenv("TARVO_SIM_WOBBLE");
  if (wobble == nullptr || *wobble == '\0') return nullptr;
  InstrumentModel scratch;
  std::string status = runControlCommand(scratch, std::string("wobble ") + wobble).status;
  if (status.rfind("ok", 0) != 0) error = "TARVO_SIM_WOBBLE: " + status;
  return wobble;
}

int run(const CommandLine& cl) {
  std::string wobbleError;
  const char* wobble = cl.simulate ? simulatedWobble(wobbleError) : nullptr;
  if (!wobbleError.empty()) {
    std::cerr << "tarvo: " << escapeText(wobbleError) << "\n";
    return 2;
  }
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  if (ec) {
    std::cerr << "tarvo: the current directory cannot be read: " << ec.message() << "\n";
    return 2;
  }

  installSignalHandlers();
  NcursesTerminal terminal;
  std::string error;
  if (!terminal.start(&error)) {
    std::cerr << "tarvo: " << escapeText(error) << "\n";
    return 2;
  }

  MonotonicClock clock;
  PollWaiter waiter(clock, terminal.inputFd());
  Console console(terminal, clock, waiter);
  DosFs fs(cwd);
  for (const auto& [letter, dir] : cl.drives) fs.mapDrive(letter, hostDirectory(dir));

  std::unique_ptr<InstrumentModel> model;
  std::unique_ptr<SerialPortProvider> ports;
  RunStart journalRun;
  journalRun.simulated = cl.simulate;
  if (cl.simulate) {
    journalRun.ports.push_back({"COM1", "simulated instrument", ""});
    // A new seed each run, so a trainee meets new specimens; a little reading noise
    // keeps the precision figures realistic.
    SimOptions sim;
    sim.seed = static_cast<std::uint32_t>(std::time(nullptr));
    sim.noiseSigma = 2e-6f;
    model = std::make_unique<InstrumentModel>(sim);
    if (wobble != nullptr) runControlCommand(*model, std::string("wobble ") + wobble);
    ports = std::make_unique<SimPortProvider>(*model, clock);
  } else {
    std::string com1 = cl.com1.empty() ? DeviceSerialPortProvider::defaultDevicePath(1) : cl.com1;
    std::string com2 = cl.com2.empty() ? DeviceSerialPortProvider::defaultDevicePath(2) : cl.com2;
    ports = std::make_unique<DeviceSerialPortProvider>(com1, com2);
    for (const auto& [name, path] : {std::pair{"COM1", com1}, std::pair{"COM2", com2}}) {
      SerialDeviceNames names = serialDeviceNames(path);
      journalRun.ports.push_back({name, names.resolved, names.byId});
    }
  }

  auto st = std::make_unique<RunState>();
  wireRunState(*st, console, clock, waiter, fs, *ports);
  if (model) wireSimulatedOperator(*st, *model);
  RunState& state = *st;
  // SIGTERM or SIGHUP: the wait that notices it ends the program through its own exit,
  // with the files closed and nothing half-written.
  waiter.setTerminationHandler([&state] { endOnTerminationRequest(state); });

  // $TARVO_LAB names the lab: a follower beside the program pushes each Save. It is a
  // process of its own, so the lab server being down or slow never reaches a measurement.
  int follower = 0;
  std::string why;
  if (const char* lab = std::getenv("TARVO_LAB"); lab && *lab) {
    follower = startBackgroundSelf(
        {"lab", "push", "--follow", lab, "--parent", std::to_string(ownProcessId())},
        cwd + "/" + kLabLogFileName, &why);
  }
  std::string refusal;
  int status = runProgram(state, journalRun, &refusal);
  stopBackgroundProcess(follower);
  terminal.shutdown();
  restoreTerminal();
  // After the restore, so that the reason stays on the terminal the program leaves.
  if (!refusal.empty()) std::cerr << "tarvo: " << escapeText(refusal) << "\n";
  if (!why.empty()) std::cerr << "tarvo: no lab push: " << escapeText(why) << "\n";
  return status;
}

// `tarvo view`: the sources are read before the terminal is taken, so a bad one is told on
// the plain screen.
int runViewMain(const std::vector<std::string>& args) {
  int status = 0;
  std::unique_ptr<ViewSession> session = prepareView(args, ".", std::cout, std::cerr, status);
  if (!session) return status;
  installSignalHandlers();
  NcursesTerminal terminal;
  std::string error;
  if (!terminal.start(&error)) {
    std::cerr << "tarvo view: " << escapeText(error) << "\n";
    return 2;
  }
  terminal.setNavigationKeys(true);
  MonotonicClock clock;
  PollWaiter waiter(clock, terminal.inputFd());
  waiter.setTerminationHandler([&session] { session->endRequested = true; });
  Console console(terminal, clock, waiter);
  status = runView(*session, console);
  terminal.shutdown();
  restoreTerminal();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "journal")
    return tarvo::runJournalCommand({args.begin() + 1, args.end()}, ".", std::cout, std::cerr);
  if (!args.empty() && args[0] == "ports")
    return tarvo::runPortsCommand({args.begin() + 1, args.end()}, std::cout, std::cerr);
  if (!args.empty() && args[0] == "check")
    return tarvo::runCheckCommand({args.begin() + 1, args.end()}, std::cout, std::cerr);
  if (!args.empty() && args[0] == "export")
    return tarvo::runExportCommand({args.begin() + 1, args.end()}, ".", std::cout, std::cerr);
  if (!args.empty() && args[0] == "plot")
    return tarvo::runPlotCommand({args.begin() + 1, args.end()}, ".", tarvo::MonotonicClock(),
                                 std::cout, std::cerr);
  if (!args.empty() && args[0] == "fit")
    return tarvo::runFitCommand({args.begin() + 1, args.end()}, ".", tarvo::MonotonicClock(),
                                std::cout, std::cerr);
  if (!args.empty() && args[0] == "lab")
    return tarvo::runLabCommand({args.begin() + 1, args.end()}, ".", std::cout, std::cerr);
  if (!args.empty() && args[0] == "view") return runViewMain({args.begin() + 1, args.end()});
  tarvo::CommandLineResult parsed = tarvo::parseCommandLine(args);
  if (!parsed.options) {
    std::cerr << "tarvo: " << tarvo::escapeText(parsed.error) << "\n" << tarvo::usageText();
    return 2;
  }
  const tarvo::CommandLine& cl = *parsed.options;
  if (cl.version) {
    std::cout << tarvo::kProgramVersionLine << "\n";
    return 0;
  }
  if (cl.help) {
    std::cout << tarvo::helpText();
    return 0;
  }
  return run(cl);
}
