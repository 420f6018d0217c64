#include "measure/measuring_routine.h"

#include "console/instrument_corner.h"
#include "console/key_labels.h"
#include "console/screen_regions.h"
#include "journaling/journal_events.h"
#include "dialogue/sample_entry.h"
#include "measure/position_sequences.h"
#include "measure/result_screen.h"
#include "measure/save_result.h"
#include "reduce/vector_reduction.h"

namespace tarvo {

namespace {

const char* positionLabel(int k) {
  static const char* const kLabels[] = {"  P1  ", "  P2  ", "  P3  ", "  P4  ", "  P5  ", "  P6  "};
  return kLabels[k - 1];
}

MeasuringTime timeOfCycle(int index) {
  static const MeasuringTime kTimes[] = {MeasuringTime::Normal, MeasuringTime::Short,
                                         MeasuringTime::Long};
  return kTimes[index % 3];
}

// The instrument confirms a measuring time by naming it at the start of its reply.
bool confirms(const std::string& reply, MeasuringTime t) {
  static const char* const kWords[] = {"Normal", "Short", "Long"};
  std::string word = kWords[static_cast<int>(t)];
  return reply.compare(0, word.size(), word) == 0;
}

void bindRoutineKeys(RunState& st) {
  Console& c = *st.console;
  for (int k = 1; k <= 6; ++k) c.setKeyHandler(k, [&st, k] { measurePosition(st, k); });
  c.setKeyHandler(7, [&st] { cyclePositionSet(st); });
  c.setKeyHandler(8, [&st] { repeatOrSave(st); });
  c.setKeyHandler(9, [&st] { cycleMeasuringTime(st); });
  c.setKeyHandler(10, [&st] { killMeasurement(st); });
}

void labelRoutineKeys(RunState& st) {
  Console& c = *st.console;
  for (int k = 2; k <= 7; ++k) withdrawKey(c, k);
  switch (holderTypeOf(st.config)) {
    case HolderType::Auto:
      c.setKeyLabel(1, " Start");
      break;
    case HolderType::SemiAuto:
      c.setKeyLabel(1, positionLabel(1));
      offerKey(c, 2, positionLabel(2));
      offerKey(c, 3, positionLabel(3));
      break;
    case HolderType::Manual:
      c.setKeyLabel(1, positionLabel(1));
      offerKey(c, 2, positionLabel(2));
      offerKey(c, 7, "  LMP ");
      if (st.manualPositionSet != ManualPositionSet::TwoPositions) {
        offerKey(c, 3, positionLabel(3));
        offerKey(c, 4, positionLabel(4));
      }
      if (st.manualPositionSet == ManualPositionSet::SixPositions) {
        offerKey(c, 5, positionLabel(5));
        offerKey(c, 6, positionLabel(6));
      }
      break;
  }
  if (!st.repeat.requested) c.setKeyLabel(8, "  Rep ");
  c.setKeyLabel(9, " MTime");
  c.setKeyLabel(10, " Kill ");
}

// Tells the instrument the measuring time; it also marks the start of a new specimen.
void sendMeasuringTime(RunState& st) {
  InstrumentBusy busy;
  MeasuringTime t = st.link.measuringTime;
  bool unset = t == MeasuringTime::Unset;
  // With the time unknown, ask for the one the MTime key stands at and take the answer.
  if (unset) t = timeOfCycle(st.measuringTimeCycle);
  sendCommand(st.link, measuringTimeCode(t));
  const DeviceReply& reply = awaitReply(st.link);
  if (unset && !reply.noReply && confirms(reply.text, t)) {
    st.link.measuringTime = t;
    st.link.revolutions = revolutionCount(t);
  }
}

void endRepetition(RunState& st) {
  Console& c = *st.console;
  c.disarmEscapeKeys();
  blankCorner(c, 2);
  int row = c.cursorRow(), column = c.cursorColumn();
  sendByte(st.link, 'x');
  stopRepetitionSeries(st);
  cornerMessage(c, 2, "              <Esc>  to stop ", kYellow, false);
  cornerMessage(c, 23, "   *** Repetition terminated", kBrightWhite);
  c.beep();
  c.moveCursor(row, column);
  c.setColour(kNormal);
  // A second Escape then stops the measurement itself.
  c.armEscapeKeys(st.link.escapeHandler);
}

void stopMeasurement(RunState& st) {
  Console& c = *st.console;
  int row = c.cursorRow(), column = c.cursorColumn();
  sendCommand(st.link, 27);
  for (int k = 1; k <= 10; ++k) c.disarmKey(k);
  cornerMessage(c, 23, "    *** Execution terminated", kBrightWhite);
  c.beep();
  c.moveCursor(row, column);
  c.setColour(kNormal);
  c.waitSeconds(0.5);
  awaitReply(st.link);  // the instrument's answer to the abort
  stopRepetitionSeries(st);
  abortWait(st.link);
  markStartPending(st);
}

void armAfterStop(RunState& st) {
  Console& c = *st.console;
  HolderType holder = holderTypeOf(st.config);
  c.armKey(1);
  c.armKey(10);
  if (!isExponentSet(st.readings)) {
    if (holder == HolderType::Manual) c.armKey(7);
    c.armKey(9);
  }
  if (holder != HolderType::Auto) armOfferedPositionKeys(st);
  // An Escape during calibration or holder correction: the menu's keys come back.
  if (!st.specimenOpen) c.armFunctionKeys();
}

}  // namespace

void installEscapeHandler(RunState& st) {
  st.link.escapeHandler = [&st] { escapeHandler(st); };
  st.link.endRepetition = [&st] { endRepetition(st); };
}

namespace {

// The screen, keys and instrument for the specimen in st, as F1 leaves them.
void enterRoutine(RunState& st) {
  Console& c = *st.console;
  drawResultHeader(st);
  c.armFunctionKeys();
  installEscapeHandler(st);
  bindRoutineKeys(st);
  labelRoutineKeys(st);
  if (st.placeInHolder) st.placeInHolder(HolderContent::NewSpecimen);
  sendMeasuringTime(st);
}

}  // namespace

void startMeasuringRoutine(RunState& st) {
  specimenEntry(st);
  enterRoutine(st);
}

void resumeMeasuringRoutine(RunState& st, const std::function<int()>& replay) {
  enterRoutine(st);
  if (replay() >= 2) {  // as after the position keys: no other set or time for this specimen
    withdrawKey(*st.console, 7);
    withdrawKey(*st.console, 9);
  }
  armOfferedPositionKeys(st);
  if (st.result.complete) offerSave(st);
}

void armOfferedPositionKeys(RunState& st) {
  Console& c = *st.console;
  HolderType holder = holderTypeOf(st.config);
  if (holder == HolderType::Auto) return;
  c.armKey(1);
  c.armKey(2);
  if (holder == HolderType::SemiAuto) {
    c.armKey(3);
    return;
  }
  if (st.manualPositionSet != ManualPositionSet::TwoPositions) {
    c.armKey(3);
    c.armKey(4);
  }
  if (st.manualPositionSet == ManualPositionSet::SixPositions) {
    c.armKey(5);
    c.armKey(6);
  }
}

void offerSave(RunState& st) {
  Console& c = *st.console;
  c.setKeyHandler(8, [&st] { repeatOrSave(st); });
  offerKey(c, 8, " Save ");
}

void cyclePositionSet(RunState& st) {
  Console& c = *st.console;
  switch (st.manualPositionSet) {
    case ManualPositionSet::TwoPositions:
      selectPositionSet(st, ManualPositionSet::FourPositions);
      offerKey(c, 3, positionLabel(3));
      offerKey(c, 4, positionLabel(4));
      break;
    case ManualPositionSet::FourPositions:
      selectPositionSet(st, ManualPositionSet::SixPositions);
      offerKey(c, 5, positionLabel(5));
      offerKey(c, 6, positionLabel(6));
      break;
    case ManualPositionSet::SixPositions:
      selectPositionSet(st, ManualPositionSet::TwoPositions);
      for (int k = 3; k <= 6; ++k) withdrawKey(c, k);
      break;
  }
  journalPositionSet(st);
}

void repeatOrSave(RunState& st) {
  Console& c = *st.console;
  if (st.readings.a(1) == kEmptySlot) {
    InstrumentBusy busy;
    flushInput(st.link);
    sendCommand(st.link, '@');
    const DeviceReply& reply = awaitReply(st.link);
    if (!reply.noReply && reply.text.compare(0, 6, "Repeat") == 0) {
      requestRepetitions(st);
    }
    drawRoutineHeader(st);
    return;
  }
  if (st.result.complete) {
    if (!saveResult(st)) return;  // the result stays on screen; Save can be pressed again
    journalSpecimenLeft(st);
    requestRestart(st);
    cancelRepetitions(st, false);
    closeSpecimen(st);
    return;
  }
  blankCorner(c, 1);  // the message is shorter than the reply it replaces
  cornerMessage(c, 1, "   ###  MISSING POSITION! ", kNormal);
  c.beep();
}

void cycleMeasuringTime(RunState& st) {
  st.measuringTimeCycle = (st.measuringTimeCycle + 1) % 3;
  MeasuringTime wanted = timeOfCycle(st.measuringTimeCycle);
  st.link.measuringTime = MeasuringTime::Unset;
  InstrumentBusy busy;
  flushInput(st.link);
  sendCommand(st.link, measuringTimeCode(wanted));
  const DeviceReply& reply = awaitReply(st.link);
  if (reply.noReply) return;
  if (confirms(reply.text, wanted)) st.link.measuringTime = wanted;
  st.link.revolutions = revolutionCount(wanted);
  drawRoutineHeader(st);
}

void killMeasurement(RunState& st) {
  Console& c = *st.console;
  blankCorner(c, 1);
  cornerMessage(c, 23, "    --> Confirm Kill [Y/N] ? ", kNormal);
  c.beep();
  if (c.askChoice("YN", Settles::Irreversibly) == 'N') {
    blankCorner(c, 23);
    return;
  }
  c.clearScreenArea();
  journalSpecimenKilled(st);
  requestRestart(st);
  closeSpecimen(st);
  redrawStatusPanel(st);
}

void escapeHandler(RunState& st) {
  Console& c = *st.console;
  if (st.repeat.active) {
    endRepetition(st);
    return;
  }
  c.disarmEscapeKeys();
  blankCorner(c, 2);
  stopMeasurement(st);
  armAfterStop(st);
}

void drawRoutineHeader(RunState& st) {
  Console& c = *st.console;
  c.setColour(kBrightWhite);
  c.moveCursor(1, 1);
  c.print(std::string(60, ' '));
  HolderType holder = holderTypeOf(st.config);
  c.moveCursor(1, 1);
  c.print(holder == HolderType::Manual     ? "Manual holder    "
          : holder == HolderType::SemiAuto ? "Semi-Auto holder "
                                           : "Automatic holder ");
  c.moveCursor(1, 20);
  c.print(rotationSpeedOf(st.config) == RotationSpeed::High ? "High speed" : "Low speed");
  if (st.repeat.requested) {
    for (int r = 4; r <= 22; ++r) {
      c.moveCursor(r, kCornerColumn);
      c.print(std::string(29, ' '));
    }
    c.moveCursor(1, 33);
    c.print("Repeat mode");
  }
  c.moveCursor(2, 1);
  c.print(std::string(50, ' '));
  c.moveCursor(2, 1);
  c.printUsing("Vol:##.##", {double(st.config.specimenVolume)});
  if (holder != HolderType::Manual)
    c.print(specimenShapeOf(st.config) == SpecimenShape::Cylinder ? " Cylin. " : " Cubic ");
  c.moveCursor(2, 20);
  switch (st.link.measuringTime) {
    case MeasuringTime::Normal:
      c.print(std::string(10, ' '));
      break;
    case MeasuringTime::Long:
      c.print("Long time ");
      break;
    case MeasuringTime::Short:
      c.print("Short time");
      break;
    case MeasuringTime::Unset:
      break;
  }
  c.moveCursor(2, 33);
  c.setColour(kNormal);
}

}  // namespace tarvo
