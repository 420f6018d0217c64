#include "shell/main_menu.h"

#include <string>

#include "calib/calibration.h"
#include "calib/holder_correction.h"
#include "console/instrument_corner.h"
#include "console/key_labels.h"
#include "console/screen_regions.h"
#include "dialogue/link_check.h"
#include "dialogue/status_panel.h"
#include "dialogue/termination.h"
#include "journaling/journal_events.h"
#include "link/instrument_link.h"
#include "measure/measuring_routine.h"
#include "measure/specimen_resume.h"
#include "shell/settings.h"

namespace tarvo {

namespace {

void wirePanelHook(RunState& st) {
  if (!st.wiring().drawsStatusPanel())
    st.wiring().onDrawStatusPanel([&st] { drawStatusPanel(st); });
}

// A reply on the first line of the instrument corner, in place of what was there.
void showInCorner(Console& con, const std::string& text) {
  blankCorner(con, 1);
  showRightAligned(con, 1, text, kLightGreen);
}

void bind(Console& con, int key, const char* label, void (*handler)(RunState&), RunState& st) {
  con.setKeyLabel(key, label);
  con.setKeyHandler(key, [handler, &st] {
    SettingTexts before = settingTexts(st.settings());
    handler(st);
    journalSettingChanges(st.wiring(), st.settings(), st.journaling(), before);
  });
}

void labelMenuKeys(RunState& st) {
  Console& con = *st.wiring().console();
  bind(con, 1, " MEAS ", startMeasuringRoutine, st);
  if (st.link().linkOk() && !st.files().nonOriented()) {
    bind(con, 2, " Tecto", toggleTectonicCorrection, st);
  } else {
    bind(con, 2, " Com ", changePort, st);
  }
  bind(con, 3, " OPar ", editOrientationParameters, st);
  bind(con, 4, " SVol ", editSpecimenVolume, st);
  bind(con, 5, "  CAL ", runCalibration, st);
  bind(con, 6, "  Std ", editCalibrationStandard, st);
  bind(con, 7, " HType", cycleHolderType, st);
  bind(con, 8, " Speed", changeRotationSpeed, st);
  bind(con, 9, " CORR ", runHolderCorrection, st);
  bind(con, 10, " Exit ", confirmExit, st);
}

// One positioning command of the automatic holder; returns the reply text.
std::string positionHolder(const Wiring& wiring, InstrumentLink& link, char command,
                           const char* progress) {
  Console& con = *wiring.console();
  flushInput(link);
  if (command == 'y') con.disarmEscapeKeys();
  sendCommand(link, command);
  con.moveCursor(2, kCornerColumn);
  con.setColour(kBrightWhite);
  con.print(progress);
  con.waitSeconds(0.5);
  if (command == 'r') con.setColour(kNormal);
  return awaitReply(link).text;
}

// Rest position, then initial position. A holder that does not confirm both exactly
// with "Ok" is run as the SemiAuto holder (in memory only) for the rest of the cycle.
void initialiseAutoHolder(const Wiring& wiring, RunSettings& settings, MeasuredSpecimen& measured,
                          InstrumentLink& link) {
  Console& con = *wiring.console();
  for (int key : {1, 5, 9}) withdrawKey(con, key, 5);
  measured.selectPositionSet(ManualPositionSet::TwoPositions);
  measured.setHolderReady(false);

  std::string rest = positionHolder(wiring, link, 'r', "       *** Setting Rest Pos.");
  blankCorner(con, 1);
  con.waitSeconds(0.5);
  std::string init = positionHolder(wiring, link, 'y', "       *** Setting Init Pos.");
  showInCorner(con, rest != "Ok" ? rest : init);

  con.moveCursor(kMessageTop, 1);
  con.setColour(kNormal);
  if (rest == "Ok" && init == "Ok") {
    con.printLine(" *** TK-4A READY");
    measured.setHolderReady(true);
    if (measured.holderStep() != 1) {
      con.beep();
      cornerMessage(con, 1, "Previous routine interrupted ", kBrightWhite, false);
      cornerMessage(con, 2, "   --> Reset holder position ", kLightRed, false);
      con.waitSeconds(10);
    }
    measured.resetHolderStep();
    return;
  }
  settings.setHolderType(HolderType::SemiAuto);
  con.beep();
  con.printLine(" ### Automatic Manipulator Failed");
  con.printLine(" *** Semi-Automatic Holder is set");
  con.moveCursor(kPanelHolderRow, 1);
  con.print(" SemiAuto");
  measured.selectPositionSet(ManualPositionSet::FourPositions);
}

void sendRotationSpeed(const Wiring& wiring, const RunSettings& settings, InstrumentLink& link) {
  Console& con = *wiring.console();
  sendCommand(link, rotationSpeedOf(settings.config()) == RotationSpeed::High ? 'h' : 'l');
  std::string reply = awaitReply(link).text;
  showInCorner(con, reply);
}

void prepareLinkedMenu(RunState& st) {
  Console& con = *st.wiring().console();
  bind(con, 2, " Tecto", toggleTectonicCorrection, st);
  drawStatusPanel(st);
  con.moveCursor(kMessageTop, 1);
  if (holderTypeOf(st.settings().config()) == HolderType::Auto) {
    initialiseAutoHolder(st.wiring(), st.settings(), st.specimen(), st.link());
  } else {
    con.printLine(" *** TK-4 READY");
  }
  HolderType type = holderTypeOf(st.settings().config());
  if (type == HolderType::Manual || st.specimen().holderReady())
    sendRotationSpeed(st.wiring(), st.settings(), st.link());
  con.setKeyLabel(1, " MEAS ");
  con.setKeyLabel(5, "  CAL ");
  con.setKeyLabel(9, " CORR ");
  for (int key : {1, 5, 9}) con.armKey(key);
  con.moveCursor(kMessageRow, 1);
  con.print(" --> Check the set parameters");
}

// Without a link only the port change and the exit make sense.
void prepareUnlinkedMenu(RunState& st) {
  Console& con = *st.wiring().console();
  con.blankFunctionKeys();
  bind(con, 2, " Com ", changePort, st);
  con.armKey(2);
  bind(con, 10, " Exit ", confirmExit, st);
  con.armKey(10);
  con.moveCursor(kMessageRow, 1);
  con.print(" --> Press F2 Key to check again");
}

}  // namespace

void prepareMenuCycle(RunState& st) {
  Console& con = *st.wiring().console();
  const InstrumentConfig& c = st.settings().config();
  wirePanelHook(st);

  st.menu().clear();
  st.specimen().cancelRepetitions(true);

  st.settings().validateOrientation();
  if (c.orientationIllegal) editOrientationParameters(st);
  if (c.specimenVolume < 0.01f || c.specimenVolume > 15.5f) editSpecimenVolume(st);
  if (c.standardMagnetization < 5 || c.standardMagnetization > 20) editCalibrationStandard(st);

  st.wiring().mountHolder();
  labelMenuKeys(st);
  con.armFunctionKeys();
  if (st.link().linkOk()) {
    prepareLinkedMenu(st);
  } else {
    prepareUnlinkedMenu(st);
  }

  if (c.activeGain == 1.0f) {
    // Not calibrated: measuring and holder correction would give meaningless values.
    con.blankRow(kMessageRow);
    con.moveCursor(kMessageRow, 1);
    con.print(" --> Execute Calibration");
    con.beep();
    withdrawKey(con, 1);
    withdrawKey(con, 9);
  }
  if (st.files().nonOriented() || st.files().geologicalFileInUse()) {
    // The specimen's own data decide the correction and the parameters then.
    if (st.link().linkOk()) withdrawKey(con, 2);
    withdrawKey(con, 3);
  }
  HolderType type = holderTypeOf(c);
  if (type != HolderType::Manual && specimenShapeOf(c) == SpecimenShape::Cube &&
      st.link().linkOk()) {
    con.moveCursor(kMessageTop + 1, 1);
    con.print(" *** Position of the CUBIC Specimen in the Holder - Arrow Left and Up");
  }
}

bool menuWaitPass(RunState& st) {
  Console& con = *st.wiring().console();
  if (holderTypeOf(st.settings().config()) == HolderType::Auto && st.menu().startPending() &&
      st.specimen().isOpen()) {
    // F1 keeps the handler the measuring routine bound to it.
    con.setKeyLabel(1, " Start");
    con.armKey(1);
    st.menu().clearStartPending();
  }
  st.link().forgetNoReply();
  // Not rebound: inside an open routine F10 stays the routine's kill command.
  con.setKeyLabel(10, " Exit");
  con.armKey(10);
  if (st.menu().restartRequested()) return true;
  double deadline = journalIdleDeadline(st.wiring(), st.journaling());
  con.step(deadline);
  // The journal's own work only when the wait ran out: never between a key and what it
  // starts, nor between a Save and the menu it returns to.
  if (!st.menu().restartRequested() && con.now() >= deadline)
    journalIdle(st.wiring(), st.journaling());
  return false;
}

void runMenuCycle(RunState& st) {
  prepareMenuCycle(st);
  while (!menuWaitPass(st)) {
  }
}

void runMainMenu(RunState& st) {
  wirePanelHook(st);
  drawStatusPanel(st);
  checkLink(st.wiring(), st.settings(), st.link());
  // The first cycle may continue a specimen the last run left open, as if F1 was pressed.
  prepareMenuCycle(st);
  // A holder chosen for that specimen and never saved is set up by a cycle of its own.
  if (st.journaling().journal()) offerResume(st, [&st] { prepareMenuCycle(st); });
  while (!menuWaitPass(st)) {
  }
  for (;;) runMenuCycle(st);
}

}  // namespace tarvo
