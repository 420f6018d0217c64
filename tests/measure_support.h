// The scenario every measuring test starts from: a calibrated instrument on
// COM1 that answers at once on the virtual clock, a specimen entry answered,
// and keys pressed only when the routine offers them.
#pragma once

#include <string>

#include "dialogue/status_panel.h"
#include "files/file_access.h"
#include "link/instrument_link.h"
#include "measure/measuring_routine.h"
#include "measure/position_sequences.h"
#include "shell/main_menu.h"
#include "tests/scenario.h"

namespace tarvo {

struct MeasureScenario : Scenario {
  MeasureScenario() {
    SimOptions options = instrumentOptions();
    InstrumentConfig c = st.settings().config();
    c.serialPort = 1;
    c.orientationParams = c.enteredOrientationParams = {12, 0, 12, 90};
    c.specimenVolume = options.volume;
    c.standardMagnetization = 10;
    c.standardVolume = 5;
    c.gainHigh = c.activeGain = options.gainHigh;
    c.phaseHigh = c.activePhase = options.phaseHigh;
    c.gainLow = options.gainLow;
    c.phaseLow = options.phaseLow;
    st.settings().adopt(c);
    st.settings().setTectonicCorrection(TectonicCorrection::None);
    st.specimen().noteDemagnetization("NRM");
    useHolder(HolderType::Manual);
    st.link().setLinkOk(true);
    st.link().setMeasuringTime(MeasuringTime::Normal);
    st.wiring().onDrawStatusPanel([this] { drawStatusPanel(st); });
  }
  ~MeasureScenario() override { st.files().closeOutputFiles(); }

  // The complete result of the data file's example: S12A / AF20, (1.5, -0.25, 12.345)
  // × 10^-3, angles 120 30, foliation 30 40, lineation 200 20, P 12 0 12 90, 2.4 %; the
  // angle between the two estimates as given.
  void putExampleResult(float angle = 0) {
    st.specimen().describe({"S12A", "AF20", 120, 30, 30, 40, 200, 20});
    const float slots[] = {1.5f, 12.345f, -0.25f, 12.345f, 1.5f, 12.345f, -0.25f, 12.345f};
    PositionReadings readings = st.specimen().readings();
    for (int i = 0; i < 8; ++i) readings.A[i] = readings.S[i] = slots[i];
    readings.E = -3;
    st.specimen().setReadings(readings);
    MagnetizationResult result;
    result.N = 4;
    result.X = 1.5f;
    result.Y = -0.25f;
    result.Z = 12.345f;
    result.modulus = 12.44f;
    result.precision = 2.4f;
    result.angle = angle;
    result.complete = true;
    st.specimen().setResult(result);
  }

  // A specimen of known magnetization in a holder without remanence of its own.
  static SimOptions instrumentOptions() {
    SimOptions options;
    options.standardHolderRemanence = {0, 0};
    options.autoHolderRemanence = {};
    return options;
  }

  // The holder in the settings and in the instrument, which starts afresh on COM1.
  void useHolder(HolderType h, SpecimenShape shape = SpecimenShape::Cylinder) {
    st.settings().setHolderType(h);
    st.settings().setSpecimenShape(shape);
    st.specimen().countPositionsOf(h);
    SimOptions options = instrumentOptions();
    options.holderType = h;
    options.shape = shape;
    // The automatic cycle pauses half a second after a holder command before it reads
    // the reply. A reply due inside such a pause stops the virtual wait (it waits for
    // the byte to be read), so the holder here moves at half speed: every reply comes
    // after the pause and still well within its time-out.
    if (h == HolderType::Auto) options.timeScale = 2;
    closePort(st.link());
    instrument = InstrumentModel(options);
    openPort(st.link(), 1);
  }

  // The data file and report in the scenario's directory, as start-up leaves them.
  void openOutputFiles(const std::string& name = "SITE") {
    st.files().markOutputOpen();
    const std::string data = hostPath(name + ".TK4");
    st.files().dataFileOpened(data, hostPath(name + ".TXT"), openRecordFile(data));
    st.files().reportOpened(openAppendFile(st.files().output().reportHostPath));
  }

  // Answers the specimen entry: name, note kept, the specimen angles, no changes.
  void enterSpecimen(const std::string& name = "S1", const std::string& angles = "") {
    reply("Specimen name (max.10 chars) : " + shownName + " ? ", name + "\r");
    shownName = upperCase(name);
    reply("Demagnet. note (max.8 chars) : NRM ? ", "\r");
    if (!st.files().nonOriented()) reply("Azimuth of Dip, Dip  : ", angles + "\r");
    reply("Any changes [Y/N or <CR>] ?", "N");
  }
  std::string shownName;  // the name the next entry offers as its default

  // Presses function key `key` once the routine offers it, no exchange is running and
  // the screen was drawn since the last press (so the press before has been acted on).
  void press(int key) { pressWhenReady(key); }
  // Injects `fault` into the instrument once `when` holds, between two step boundaries.
  void faultWhen(std::function<bool()> when, Fault fault) {
    terminal.whenCondition(
        [this, when, fault](const ScreenModel&) {
          if (!when()) return false;
          instrument.injectFault(fault);
          return true;
        },
        {});
  }
  bool measuringPosition(int k) const {
    return instrument.measuring() && instrument.position() == k;
  }
  void pressPositions(std::initializer_list<int> keys) {
    for (int k : keys) press(k);
  }
  // Presses Esc during the measurement of position k (the instrument's own count).
  void escapeDuringPosition(int k) {
    terminal.whenCondition(
        [this, k](const ScreenModel&) {
          return console.isArmed(kEscapeEntry) && instrument.measuring() &&
                 instrument.position() == k;
        },
        {Key{kKeyEscape}});
  }

  // The routine from F1 through the menu's wait, until it asks for a new cycle
  // or sits idle with the script used up.
  RunOutcome runRoutine() {
    RunOutcome r = run([this] {
      startMeasuringRoutine(st);
      while (!menuWaitPass(st)) {
      }
    });
    EXPECT_TRUE(terminal.scriptDone()) << r.screen;
    return r;
  }

  // The command bytes the instrument received after the routine's
  // measuring-time code, as text (control bytes as "<n>").
  std::string commands() const {
    std::string shown;
    for (unsigned char b : instrument.receivedBytes()) {
      if (b >= 32 && b < 127) {
        shown += static_cast<char>(b);
      } else {
        shown += "<" + std::to_string(b) + ">";
      }
    }
    return shown;
  }
  std::string keyLabels() const {
    std::string s;
    for (int k = 1; k <= 10; ++k) s += "[" + console.keyLabel(k) + "]";
    return s;
  }
  std::string armedKeys() const {
    std::string s;
    for (int k = 1; k <= 10; ++k)
      if (console.isArmed(k)) s += std::to_string(k) + " ";
    return s;
  }
};

}  // namespace tarvo
