#include "shell/settings.h"

#include <array>
#include <memory>
#include <string>

#include "console/screen_regions.h"
#include "dialogue/configuration.h"
#include "dialogue/status_panel.h"
#include "link/instrument_link.h"
#include "settings/orientation_parameters.h"

namespace tarvo {

namespace {

// The common ending of the commands that change a persisted setting.
void saveAndRestart(RunState& st) {
  saveConfiguration(st.wiring(), st.settings(), st.journaling());
  drawStatusPanel(st);
  st.menu().requestRestart();
}

// Asks on `row` until the answer lies in [low, high]; the row is blanked before each try.
float askInRange(Console& con, int row, const std::string& prompt, float low, float high) {
  for (;;) {
    con.moveCursor(row, 1);
    con.print(std::string(70, ' '));
    con.moveCursor(row, 1);
    float value = con.readLineNumber(prompt);
    if (value >= low && value <= high) return value;
    con.moveCursor(row, 1);
    con.showIllegalValue();
  }
}

// The cube choice of F7: a cube is kept only when the operator confirms it.
void askCubicSpecimen(const Wiring& wiring, RunSettings& settings) {
  Console& con = *wiring.console();
  con.setWindow(kMessageTop, kMessageBottom);
  con.clearScreenArea();
  con.blankFunctionKeys();
  con.moveCursor(kMessageTop + 1, 1);
  con.print(" --> Do you really measure CUBIC specimen [Y/N] ?");
  if (con.askChoice("YN") == 'Y') settings.setSpecimenShape(SpecimenShape::Cube);
}

// Waits until the operator picks the shape with F7 (cylinder) or F8 (cube). F7 is armed
// anew inside its own handler, so the Console lets it fire nested.
void chooseSpecimenShape(RunState& st) {
  Console& con = *st.wiring().console();
  // Shared, so that a choice handler fired late can never touch a finished frame.
  auto chosen = std::make_shared<bool>(false);
  con.setKeyLabel(7, "  Cyl ");
  con.setKeyLabel(8, "  Cub ");
  con.setKeyHandler(7, [&st, chosen] {
    st.settings().setSpecimenShape(SpecimenShape::Cylinder);
    *chosen = true;
  });
  con.setKeyHandler(8, [&st, chosen] {
    askCubicSpecimen(st.wiring(), st.settings());
    *chosen = true;
  });
  con.armKey(7);
  con.armKey(8);
  while (!*chosen) con.step();
  // A second press queued behind the choice must not reopen it after the panel is back.
  con.disarmKey(7);
  con.disarmKey(8);
}

}  // namespace

void toggleTectonicCorrection(RunState& st) {
  st.settings().cycleTectonicCorrection();
  drawStatusPanel(st);
  st.menu().requestRestart();
}

void editOrientationParameters(RunState& st) {
  Console& con = *st.wiring().console();
  con.clearMessageArea();
  con.clearFunctionKeys();
  bool correction = st.settings().config().orientationIllegal;
  if (correction) con.beep();
  std::array<float, 4> entered = st.settings().config().enteredOrientationParams;
  for (int k = 1; k <= 4; ++k) {
    float& value = entered[k - 1];
    for (;;) {
      if (correction) {
        con.moveCursor(kMessageTop - 1, 1);
        con.print(" ### Illegal Orientation Parameter");
        if (isLegalOrientationParameter(k, value)) break;
      }
      con.blankRow(kMessageTop - 1 + k);
      con.moveCursor(kMessageTop - 1 + k, 1);
      value = con.readLineNumber(" Enter orientation parameter P" + std::to_string(k) + " ");
      if (isLegalOrientationParameter(k, value)) break;
      con.beep();
    }
  }
  st.settings().enterOrientationParameters(entered);
  saveAndRestart(st);
}

void editSpecimenVolume(RunState& st) {
  Console& con = *st.wiring().console();
  float volume = 0;
  for (;;) {
    con.clearMessageArea();
    con.clearFunctionKeys();
    con.moveCursor(kMessageTop, 1);
    volume = con.readLineNumber(" Enter specimen volume [ccm] ");
    if (volume >= 0.01f && volume <= 15.5f) break;
    con.moveCursor(kMessageTop, 1);
    con.showIllegalValue();
  }
  st.settings().changeSpecimenVolume(volume);
  saveAndRestart(st);
}

void editCalibrationStandard(RunState& st) {
  Console& con = *st.wiring().console();
  con.clearMessageArea();
  con.clearFunctionKeys();
  float magnetization =
      askInRange(con, 21, " Enter Calibration Standard Magnetization [A/m] ", 5, 20);
  float volume = askInRange(con, 22, " Enter Calibration Standard Volume [ccm]        ", 1, 16);
  st.settings().changeCalibrationStandard(magnetization, volume);
  saveAndRestart(st);
}

void cycleHolderType(RunState& st) {
  Console& con = *st.wiring().console();
  con.setWindow(kMessageTop, kMessageBottom);
  con.clearScreenArea();
  int next = (static_cast<int>(holderTypeOf(st.settings().config())) + 1) % 3;
  HolderType type = static_cast<HolderType>(next);
  st.settings().setHolderType(type);
  st.specimen().selectPositionSet(ManualPositionSet::FourPositions);
  drawStatusPanel(st);
  con.setWindow(kMessageTop, kMessageBottom);
  con.clearScreenArea();
  if (type != HolderType::Manual) {
    st.specimen().selectPositionSet(ManualPositionSet::TwoPositions);
    con.blankFunctionKeys();
    con.moveCursor(kMessageTop + 1, 1);
    if (type == HolderType::Auto) {
      con.printLine(" *** Auto Holder is selected");
    } else {
      con.printLine(" *** SemiAuto Holder is selected");
      st.specimen().setHolderReady(true);
    }
    con.printLine(" --> Select Specimen Type");
    chooseSpecimenShape(st);
  }
  st.menu().requestRestart();
  con.setWindow(kMessageTop, kMessageBottom);
  con.clearScreenArea();
  drawStatusPanel(st);
}

void changeRotationSpeed(RunState& st) {
  Console& con = *st.wiring().console();
  con.clearMessageArea();
  con.clearFunctionKeys();
  con.moveCursor(kMessageTop, 1);
  con.printLine(" *** Warning : Changing the speed will zero holder values");
  con.printLine(" --> Change the speed [Y/N] ?");
  // The holder values it zeroes cannot be had back without a new holder correction.
  if (con.askChoice("YN", Settles::Irreversibly) == 'Y') {
    bool high = rotationSpeedOf(st.settings().config()) == RotationSpeed::Low;
    st.settings().setRotationSpeed(high ? RotationSpeed::High : RotationSpeed::Low);
    con.blankRow(kMessageTop + 1);
    // Without a link there is no instrument to tell; the next cycle with one sends it.
    if (st.link().linkOk()) {
      sendCommand(st.link(), high ? 'h' : 'l');
      awaitReply(st.link());
    }
    st.settings().useSpeedCalibration();
    con.moveCursor(kMessageTop + 1, 1);
    con.print(high ? " *** High Speed is selected" : " *** Low Speed is selected");
    // The holder values were measured at the old speed.
    st.settings().clearHolderRemanence();
  }
  con.waitSeconds(0.5);
  saveAndRestart(st);
}

}  // namespace tarvo
