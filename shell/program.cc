#include "shell/program.h"

#include <cctype>
#include <memory>
#include <optional>
#include <sstream>

#include "dialogue/configuration.h"
#include "dialogue/status_panel.h"
#include "dialogue/termination.h"
#include "journaling/journal_events.h"
#include "journaling/quality_checks.h"
#include "platform/command_line.h"
#include "platform/folder_lock.h"
#include "quality/quality_settings.h"
#include "shell/geological_selection.h"
#include "shell/link_on_console.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "sim/instrument_model.h"
#include "sim/operator_stand_in.h"
#include "sim/specimen_catalogue.h"

namespace tarvo {

namespace {

// "--name VALUE" or "--name=VALUE" with an empty VALUE is as good as none.
bool hasValue(const GivenOption& given, std::string& error) {
  if (given.value.empty()) error = given.name + " needs a value";
  return !given.value.empty();
}

bool parseDrive(const std::string& value, CommandLine& cl, std::string& error) {
  if (value.size() < 3 || value[1] != '=' || !std::isalpha(static_cast<unsigned char>(value[0]))) {
    error = "--drive wants LETTER=DIRECTORY, e.g. A=/media/usb";
    return false;
  }
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
  cl.drives.emplace_back(letter, value.substr(2));
  return true;
}

}  // namespace

CommandLineResult parseCommandLine(const std::vector<std::string>& args) {
  ParsedOptions parsed = parseOptions(args, {{"--simulate"},
                                             {"--version"},
                                             {"--help"},
                                             {"-h"},
                                             {"--com1", true},
                                             {"--com2", true},
                                             {"--drive", true}});
  CommandLine cl;
  std::string error;
  // The options before a fault in the line are judged first, as they come.
  for (const GivenOption& given : parsed.options) {
    const std::string& name = given.name;
    if (name == "--simulate") {
      cl.simulate = true;
    } else if (name == "--version") {
      cl.version = true;
    } else if (name == "--help" || name == "-h") {
      cl.help = true;
    } else if (!hasValue(given, error)) {
      return {std::nullopt, error};
    } else if (name == "--com1") {
      cl.com1 = given.value;
    } else if (name == "--com2") {
      cl.com2 = given.value;
    } else if (name == "--drive") {
      if (!parseDrive(given.value, cl, error)) return {std::nullopt, error};
    }
  }
  if (parsed.error == OptionError::MissingValue)
    return {std::nullopt, parsed.name + " needs a value"};
  if (parsed.error != OptionError::None) return {std::nullopt, "unknown option " + parsed.argument};
  return {cl, ""};
}

std::string usageText() {
  return "usage: tarvo [--com1 DEV] [--com2 DEV] [--drive X=DIR]... [--simulate] [--version] "
         "[--help]\n";
}

std::string helpText() {
  SimOptions sim;
  std::ostringstream out;
  out << usageText() << "\n"
      << "TARVO drives a TK-4 / TK-4A spinner magnetometer over a serial line. Start it in the\n"
      << "folder that holds (or will hold) ZUZOR4.CFG.\n\n"
      << "  --com1 DEV       device of COM1 (default $TARVO_COM1, else /dev/ttyS0)\n"
      << "  --com2 DEV       device of COM2 (default $TARVO_COM2, else /dev/ttyS1)\n"
      << "  --drive X=DIR    map DOS drive X: to the host directory DIR (repeatable);\n"
      << "                   C: is / unless mapped, A: and B: exist only when mapped\n"
      << "  --simulate       run on the built-in simulated instrument on COM1\n"
      << "  --version        print the version and exit\n"
      << "  --help           print this text and exit\n\n"
      << "Subcommands (each with --help):\n"
      << "  tarvo journal    what was measured and calibrated here, from the journal\n"
      << "  tarvo ports      the serial devices of this computer and who holds them\n"
      << "  tarvo check      what each analysis program will make of a data file;\n"
      << "                   --magic: whether a MagIC contribution is valid\n"
      << "  tarvo export     results as CSV or a MagIC contribution, from files or journal\n"
      << "  tarvo fit        a line or plane through a specimen's steps, a site's mean\n"
      << "  tarvo plot       a specimen's Zijderveld, equal-area and decay plots as SVG\n"
      << "  tarvo view       the plots in the terminal; --follow shows each step as saved\n\n"
      << "The simulated instrument (--simulate):\n"
      << "  calibration standard   " << sim.standardMagnetization << " A/m, volume "
      << sim.standardVolume << " ccm  (enter these with F6, then calibrate with F5)\n"
      << "  high speed             gain " << sim.gainHigh << ", phase " << sim.phaseHigh
      << " degrees\n"
      << "  low speed              gain " << sim.gainLow << ", phase " << sim.phaseLow
      << " degrees\n"
      << "  TARVO_SIM_WOBBLE=\"K [DEG] [N]\"  the next N readings (default 1) of position K\n"
      << "                         read DEG degrees askew (default 30): a noisy position\n";
  return out.str();
}

void wireRunState(RunState& st, Console& console, Clock& clock, InputWaiter& waiter, DosFs& fs,
                  SerialPortProvider& ports) {
  st.wiring().useConsole(console);
  st.wiring().useClock(clock);
  st.wiring().useFs(fs);
  st.link().useWaits(std::make_unique<ConsoleLinkWaits>(console));
  st.link().useEvents(std::make_unique<CornerLinkEvents>(console));
  st.link().useConfig(st.settings().config());
  st.link().usePorts(ports);
  st.link().useWaiter(waiter);
  st.settings().onSave(
      [&st] { return saveConfiguration(st.wiring(), st.settings(), st.journaling()); });
  st.wiring().onDrawStatusPanel([&st] { drawStatusPanel(st); });
  st.wiring().onPlaceInHolder([](HolderContent) {});  // a real instrument has a real operator
  installGeologicalSelection();
}

void wireSimulatedOperator(RunState& st, InstrumentModel& model) {
  // The rocks of the names entered so far, kept in the working folder so the next run
  // there measures the same rocks. Read at the first specimen: by then the folder is the
  // one the run works in.
  auto shelf = std::make_shared<std::optional<SpecimenCatalogue>>();
  st.wiring().onPlaceInHolder([&model, &st, shelf](HolderContent content) {
    if (content != HolderContent::NewSpecimen) {
      placeForOperator(model, content);
      return;
    }
    if (!*shelf) {
      std::string path;
      if (st.wiring().fs()) {
        path = st.wiring().fs()->hostCwd();
        if (path.empty() || path.back() != '/') path += '/';
        path += kSpecimenCatalogueFileName;
      }
      shelf->emplace(path);
      (*shelf)->load();  // a damaged file: a fresh shelf, which replaces it when written
    }
    // The specimen of the entered name at the entered note's step, cut to the entered volume.
    SimVector m = (*shelf)->specimenAt(st.specimen().info().name, st.specimen().info().demagNote,
                                       model.operatorRandom());
    float volume = st.settings().config().specimenVolume > 0 ? st.settings().config().specimenVolume
                                                             : model.options().volume;
    model.placeSpecimen(m.x, m.y, m.z, volume);
  });
  st.wiring().onMountHolder([&model, &st] {
    HolderType type = holderTypeOf(st.settings().config());
    SpecimenShape shape = specimenShapeOf(st.settings().config());
    if (model.options().holderType != type || model.options().shape != shape)
      model.setHolderType(type, shape);
  });
  st.wiring().onPlaceAtPosition([&model](int k) { model.setPosition(k); });
}

namespace {

// A second program in the same folder would share its instrument, configuration and
// journal: it is told who holds the folder and ends at once. A lock that cannot be taken
// (a symbolic link or a directory in its place, a folder that cannot be written) would let
// a second program run beside this one unnoticed, so that ends the start too, saying why.
// The screen is gone once the terminal is restored; the reason goes with the throw, for
// the program's entry to leave on the terminal.
void takeFolderLock(const Wiring& wiring, DataFiles& files, InstrumentLink& link,
                    FolderLock& lock) {
  Console& con = *wiring.console();
  std::string message;
  int owner = 0;
  FolderLock::Status status =
      lock.acquire(folderLockPathIn(wiring.fs()->hostCwd()), &message, &owner);
  if (status == FolderLock::Status::Held) return;
  std::string reason;
  if (status == FolderLock::Status::InUse) {
    reason = "The instrument of this folder is in use by " +
             (owner > 0 ? "process " + std::to_string(owner) : std::string("another program"));
    con.printLine("### " + reason);
  } else {
    reason = message + "; TARVO does not run in a folder it cannot lock";
    con.printLine("### " + message);
    con.printLine("### TARVO does not run in a folder it cannot lock");
    con.beep();
  }
  closeAllFiles(files, link);
  con.render();
  throw ProgramTerminated{kRefusedStartStatus, reason};
}

// TARVO's own limits, kept for the run with what the title screen says of them: the
// values refused and the calibration's age; at most three lines.
void startQualityChecks(RunState& st) {
  const std::string folder = st.wiring().fs()->hostCwd();
  QualitySettingsRead q = readQualitySettings(folder);
  // The file is the working folder's, beside ZUZOR4.CFG: its name alone fits the row.
  std::vector<std::string> lines;
  const std::string path = "### " + folder + "/" + kQualityFileName;
  for (const std::string& n : q.notices)
    lines.push_back(
        n.rfind(path, 0) == 0 ? "### " + std::string(kQualityFileName) + n.substr(path.size()) : n);
  if (st.wiring().clock() != nullptr) {
    std::string age = lastCalibrationAgeLine(st.journaling().journal(),
                                             st.wiring().clock()->utcSeconds(), q.settings);
    if (!age.empty()) lines.push_back(age);
  }
  if (lines.size() > 3) {
    const std::size_t more = lines.size() - 2;
    lines.resize(2);
    lines.push_back("### and " + std::to_string(more) + " more: see " + kQualityFileName);
  }
  st.settings().adoptQuality(q.settings, std::move(lines));
}

// The journal's end of the run, however the run ends.
struct RunJournalEnd {
  RunState& st;
  ~RunJournalEnd() { journalRunEnds(st.wiring(), st.journaling()); }
};

}  // namespace

int runProgram(RunState& st, RunStart run, std::string* refusal) {
  if (run.programVersion.empty()) run.programVersion = kProgramVersionLine;
  if (run.workingFolder.empty()) run.workingFolder = st.wiring().fs()->hostCwd();
  FolderLock lock;
  std::unique_ptr<Journal> journal;
  RunJournalEnd journalEnd{st};
  try {
    takeFolderLock(st.wiring(), st.files(), st.link(), lock);
    journal = openRunJournal(st.wiring(), st.journaling(), run);
    startQualityChecks(st);
    runStartup(st);
    journalRunFiles(st);
    runMainMenu(st);
  } catch (const ProgramTerminated& end) {
    if (refusal) *refusal = end.reason;
    return end.status;
  }
}

}  // namespace tarvo
