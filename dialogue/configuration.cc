#include "dialogue/configuration.h"

#include <string_view>

#include "console/screen_regions.h"
#include "dialogue/termination.h"
#include "files/config_file.h"
#include "journaling/journal_events.h"

namespace tarvo {

namespace {

constexpr int kNoticeRow = kMessageBottom;  // free in every screen that saves or reloads

// A "###" notice on the last row of the message area, leaving the cursor and colour where
// the caller's dialogue has them.
void showNotice(Console& con, std::string_view text) {
  int row = con.cursorRow();
  int column = con.cursorColumn();
  int colour = con.colour();
  con.blankRow(kNoticeRow);
  con.moveCursor(kNoticeRow, 1);
  con.setColour(kLightRed);
  con.print(text);
  con.setColour(colour);
  con.moveCursor(row, column);
  con.beep();
}

bool writeConfiguration(const Wiring& wiring, const RunSettings& settings, RunJournal& journaling) {
  bool ok = saveConfigurationFile(configurationHostPath(wiring), settings.config());
  journalConfigSave(wiring, journaling, formatConfiguration(settings.config()), ok);
  return ok;
}

// Part of the missing-file dialogue: the question, then C or E.
bool operatorCreatesNewFile(Console& con) {
  con.printLine("### Parameter Configuration File  ZUZOR4.CFG is missing or damaged");
  con.beep();
  con.printLine();
  con.printLine("*** You can copy the file to current directory or create a new one");
  con.printLine("*** If you create a new file you must set some parameters and");
  con.printLine("    CALIBRATE the instrument");
  con.printLine();
  con.printLine("--> Create new parameter file or Exit program [C/E] ? ");
  return con.askChoice("CE", Settles::Irreversibly) == 'C';
}

void createNewConfiguration(const Wiring& wiring, RunSettings& settings, RunJournal& journaling) {
  Console& con = *wiring.console();
  InstrumentConfig fresh = settings.config();
  setNewConfigurationDefaults(fresh);
  settings.adopt(fresh);
  // Written before it is announced, so the screen never says "created" for a file that is
  // not there.
  bool written = writeConfiguration(wiring, settings, journaling);
  con.printLine();
  if (written) {
    con.printLine("*** New Parameter File has been created");
  } else {
    con.printLine("### New Parameter File could not be written; the values are kept in memory");
    con.beep();
  }
  con.printLine();
  con.printLine("--> Set the appropriate parameters");
  con.printLine("--> Execute Calibration");
  con.printLine();
  con.printLine("    Press any key to continue");
  con.readKey();
}

}  // namespace

std::string configurationHostPath(const Wiring& wiring) {
  return wiring.fs()->hostCwd() + "/" + kConfigurationFileName;
}

bool loadConfiguration(RunState& st, ConfigLoadMode mode) {
  // A reload reads into a copy, so a file damaged mid-run cannot leave half its values in
  // memory; at start-up the values read before the damage stay, as the new file keeps them.
  InstrumentConfig loaded = st.settings().config();
  bool holderReady = st.specimen().holderReady();
  ConfigLoadStatus status =
      loadConfigurationFile(configurationHostPath(st.wiring()), loaded, holderReady);
  if (status == ConfigLoadStatus::Ok || mode == ConfigLoadMode::Startup) {
    st.settings().adopt(loaded);
    st.specimen().setHolderReady(holderReady);
  }
  if (status == ConfigLoadStatus::Ok) return true;

  if (mode == ConfigLoadMode::Reload) {
    showNotice(*st.wiring().console(), " ### Configuration file ZUZOR4.CFG is missing or damaged");
    return false;
  }
  if (!operatorCreatesNewFile(*st.wiring().console())) terminateProgram(st, false);
  createNewConfiguration(st.wiring(), st.settings(), st.journaling());
  return false;
}

bool saveConfiguration(const Wiring& wiring, const RunSettings& settings, RunJournal& journaling) {
  if (writeConfiguration(wiring, settings, journaling)) return true;
  showNotice(*wiring.console(), " ### Configuration file could not be written");
  return false;
}

}  // namespace tarvo
