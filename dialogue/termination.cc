/*
 * Ends the program by throwing ProgramTerminated once the last screen has been rendered. A
 * confirmed exit goes through the configuration save and the end tone to finish, which a
 * termination request enters directly; an unusable data file closes everything and throws with its
 * own status and reason. The stop byte must go out before finish closes the port.
 */
#include "dialogue/termination.h"

#include <string>

#include "console/instrument_corner.h"
#include "console/screen_regions.h"
#include "dialogue/configuration.h"

namespace tarvo {

namespace {

constexpr int kStopByte = 27;
constexpr const char* kTerminatedText = "      *** Program terminated";

// Steps 3 to 6 of the sequence, shared by every orderly way out.
[[noreturn]] void finish(RunState& st, const char* message) {
  Console& con = *st.wiring().console();
  cornerMessage(con, kMessageRow, message, kBrightWhite, false);
  con.setWindow(1, kLabelRow);
  con.setColour(kNormal);
  closeAllFiles(st.files(), st.link());
  con.clearFunctionKeys();
  // The throw leaves no later chance to draw, so the message has to be rendered here.
  con.render();
  throw ProgramTerminated{0};
}

}  // namespace

void closeAllFiles(DataFiles& files, InstrumentLink& link) {
  files.closeOutputFiles();
  files.closeGeologicalFile();
  closePort(link);
  // Cleared along with the port, so that a later linkOk check does not lead to sending on it.
  link.setLinkOk(false);
}

void terminateProgram(RunState& st, bool saveConfig) {
  if (saveConfig) saveConfiguration(st.wiring(), st.settings(), st.journaling());
  st.wiring().console()->tone(3000, 10);
  finish(st, kTerminatedText);
}

void endForInvalidDataFile(const Wiring& wiring, DataFiles& files, InstrumentLink& link) {
  wiring.console()->printLine("### Invalid Data File : " + files.output().dataFile);
  closeAllFiles(files, link);
  wiring.console()->render();
  throw ProgramTerminated{kRefusedStartStatus, "Invalid Data File : " + files.output().dataFile};
}

void endOnTerminationRequest(RunState& st) {
  finish(st, kTerminatedText);
}

void confirmExit(RunState& st) {
  Console& con = *st.wiring().console();
  blankCorner(con, 1);
  con.moveCursor(kMessageRow, kCornerColumn);
  con.printLine("    --> Confirm Exit [Y/N] ? ");
  con.beep();
  // Any key but Y cancels, so only a stray Y could end the run: it must be typed after.
  if (con.askKey(Settles::Irreversibly) != "Y") {
    blankCorner(con, kMessageRow);
    return;
  }
  con.setWindow(kMessageTop, kMessageBottom);
  con.clearScreenArea();
  con.setWindow(1, kWorkBottom);
  con.clearFunctionKeys();
  if (st.link().linkOk()) sendCommand(st.link(), kStopByte);
  terminateProgram(st, true);
}

}  // namespace tarvo
