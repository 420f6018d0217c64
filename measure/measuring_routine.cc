/*
 * Leads one specimen through its measurement by way of the function keys. A new or restored
 * specimen first gets its header, key handlers, labels and an exchange that settles the measuring
 * time; after that the handlers drive the work, all on one RunState held by reference, which must
 * outlive them. Saving or a confirmed kill closes the specimen and asks the menu to restart, while
 * Escape ends a repetition series or stops the measurement. The keys on offer depend on the holder
 * type, the position set and whether a first position is stored.
 */
#include "measure/measuring_routine.h"

#include "console/instrument_corner.h"
#include "console/key_labels.h"
#include "console/screen_regions.h"
#include "dialogue/sample_entry.h"
#include "journaling/journal_events.h"
#include "link/measuring_time.h"
#include "measure/position_sequences.h"
#include "measure/quality_notes.h"
#include "measure/result_screen.h"
#include "measure/save_result.h"
#include "reduce/vector_reduction.h"

namespace tarvo {

namespace {

// k counts from 1, so position 3 takes kLabels[2]; callers must keep it within 1 to 6.
const char* positionLabel(int k) {
  static const char* const kLabels[] = {"  P1  ", "  P2  ", "  P3  ", "  P4  ", "  P5  ", "  P6  "};
  return kLabels[k - 1];
}

// The remainder lets the index run on without a reset: 0 is Normal, 1 Short, 2 Long, and 3 is
// Normal again. The index must not be negative.
MeasuringTime timeOfCycle(int index) {
  static const MeasuringTime kTimes[] = {MeasuringTime::Normal, MeasuringTime::Short,
                                         MeasuringTime::Long};
  return kTimes[index % 3];
}

void bindRoutineKeys(RunState& st) {
  Console& c = *st.wiring().console();
  // k is copied into each handler because the loop variable is gone when the key is pressed; st is
  // shared by reference.
  for (int k = 1; k <= 6; ++k) c.setKeyHandler(k, [&st, k] { measurePosition(st, k); });
  c.setKeyHandler(
      7, [&st] { cyclePositionSet(st.wiring(), st.settings(), st.specimen(), st.journaling()); });
  c.setKeyHandler(8, [&st] { repeatOrSave(st); });
  c.setKeyHandler(
      9, [&st] { cycleMeasuringTime(st.wiring(), st.settings(), st.specimen(), st.link()); });
  c.setKeyHandler(
      10, [&st] { killMeasurement(st.wiring(), st.specimen(), st.journaling(), st.menu()); });
}

void labelRoutineKeys(const Wiring& wiring, const RunSettings& settings,
                      const MeasuredSpecimen& measured) {
  Console& c = *wiring.console();
  // Clears what an earlier specimen or holder left on keys 2 to 7, so that just the keys offered
  // below come back. Key 1 is not withdrawn and needs a label only, as enterRoutine has armed it.
  for (int k = 2; k <= 7; ++k) withdrawKey(c, k);
  switch (holderTypeOf(settings.config())) {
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
      // The sets build on each other: two positions give keys 1 and 2, four add 3 and 4, six add 5
      // and 6.
      if (measured.positionSet() != ManualPositionSet::TwoPositions) {
        offerKey(c, 3, positionLabel(3));
        offerKey(c, 4, positionLabel(4));
      }
      if (measured.positionSet() == ManualPositionSet::SixPositions) {
        offerKey(c, 5, positionLabel(5));
        offerKey(c, 6, positionLabel(6));
      }
      break;
  }
  // With repetitions already requested, key 8 keeps the label it has.
  if (!measured.repeat().requested) c.setKeyLabel(8, "  Rep ");
  c.setKeyLabel(9, " MTime");
  c.setKeyLabel(10, " Kill ");
}

// Tells the instrument the measuring time; it also marks the start of a new specimen.
void sendMeasuringTime(MeasuredSpecimen& measured, InstrumentLink& link) {
  // While this guard lives, measurePosition answers a position key with a beep and a notice
  // instead of starting a sequence in the middle of the exchange.
  InstrumentBusy busy;
  const MeasuringTime t = link.measuringTime();
  // With the time unknown, ask for the one the MTime key stands at and take the answer.
  if (t == MeasuringTime::Unset) {
    requestMeasuringTime(link, timeOfCycle(measured.measuringTimeCycle()),
                         RevolutionsTaken::OnConfirmation);
    return;
  }
  sendCommand(link, measuringTimeCode(t));
  // The reply is read here so that it is not taken for the answer to the next command.
  awaitSeriesReply(link, measured);
}

// Ends the series but not the measurement. Escape is disarmed first and armed again last, so a
// second press cannot cut into the exchange and the redrawing.
void endRepetition(const Wiring& wiring, MeasuredSpecimen& measured, InstrumentLink& link) {
  Console& c = *wiring.console();
  c.disarmEscapeKeys();
  blankCorner(c, 2);
  // The messages move the cursor; it is put back afterwards for whatever was being written when
  // Escape came.
  int row = c.cursorRow(), column = c.cursorColumn();
  sendByte(link, 'x');
  // With the series no longer active, replyLoop finishes after the reply it is waiting for, and
  // readPositionReply may send the command that follows the last reading.
  measured.stopRepetitionSeries();
  cornerMessage(c, 2, "              <Esc>  to stop ", kYellow, false);
  cornerMessage(c, 23, "   *** Repetition terminated", kBrightWhite);
  c.beep();
  c.moveCursor(row, column);
  c.setColour(kNormal);
  // A second Escape then stops the measurement itself.
  c.armEscapeKeys(link.escapeHandler());
}

void stopMeasurement(const Wiring& wiring, MeasuredSpecimen& measured, InstrumentLink& link,
                     MenuRequests& menu) {
  Console& c = *wiring.console();
  int row = c.cursorRow(), column = c.cursorColumn();
  sendCommand(link, 27);
  // No key handler may start while the abort is being answered; armAfterStop later puts back the
  // keys that still apply.
  for (int k = 1; k <= 10; ++k) c.disarmKey(k);
  cornerMessage(c, 23, "    *** Execution terminated", kBrightWhite);
  c.beep();
  c.moveCursor(row, column);
  c.setColour(kNormal);
  c.waitSeconds(0.5);
  awaitSeriesReply(link, measured);  // the instrument's answer to the abort
  measured.stopRepetitionSeries();
  abortWait(link);
  menu.markStartPending();
}

// Key 1 can start over and key 10 can kill after a stop. The position set and the measuring time
// can change only while no exponent is set, since later positions must match the first one stored.
void armAfterStop(const Wiring& wiring, const RunSettings& settings,
                  const MeasuredSpecimen& measured) {
  Console& c = *wiring.console();
  HolderType holder = holderTypeOf(settings.config());
  c.armKey(1);
  c.armKey(10);
  if (!isExponentSet(measured.readings())) {
    if (holder == HolderType::Manual) c.armKey(7);
    c.armKey(9);
  }
  if (holder != HolderType::Auto) armOfferedPositionKeys(wiring, settings, measured);
  // An Escape during calibration or holder correction: the menu's keys come back.
  if (!measured.isOpen()) c.armFunctionKeys();
}

}  // namespace

void installEscapeHandler(RunState& st) {
  st.link().onEscape(
      [&st] { escapeHandler(st.wiring(), st.settings(), st.specimen(), st.link(), st.menu()); });
  // The link may call this with no series running, so the active flag is tested first.
  st.link().onEndRepetition([&st] {
    if (st.specimen().repeat().active) endRepetition(st.wiring(), st.specimen(), st.link());
  });
}

namespace {

// The screen, keys and instrument for the specimen in st, as F1 leaves them.
void enterRoutine(RunState& st) {
  Console& c = *st.wiring().console();
  drawResultHeader(st.wiring(), st.settings(), st.specimen(), st.files(), st.link());
  // Arming comes before labelling: labelRoutineKeys withdraws the keys this holder lacks, and
  // arming afterwards would bring them back.
  c.armFunctionKeys();
  installEscapeHandler(st);
  bindRoutineKeys(st);
  labelRoutineKeys(st.wiring(), st.settings(), st.specimen());
  st.wiring().placeInHolder(HolderContent::NewSpecimen);
  sendMeasuringTime(st.specimen(), st.link());
}

}  // namespace

void startMeasuringRoutine(RunState& st) {
  specimenEntry(st.wiring(), st.settings(), st.specimen(), st.files(), st.journaling(), st.menu());
  enterRoutine(st);
  showPositionProgress(st.wiring(), st.settings(), st.specimen());
}

void resumeMeasuringRoutine(RunState& st, const std::function<int()>& replay) {
  enterRoutine(st);
  // A return of 1 leaves both keys on offer, just as measurePosition withdraws them only from
  // position 2 on.
  if (replay() >= 2) {  // as after the position keys: no other set or time for this specimen
    withdrawKey(*st.wiring().console(), 7);
    withdrawKey(*st.wiring().console(), 9);
  }
  armOfferedPositionKeys(st.wiring(), st.settings(), st.specimen());
  // A specimen restored with a complete result can be saved at once, without another measurement.
  if (st.specimen().result().complete) offerSave(st);
}

// Arms without touching the labels, so its choice of keys must stay in step with labelRoutineKeys.
// singlePosition calls it to undo its own disarming of the position keys. SemiAuto ignores the
// position set.
void armOfferedPositionKeys(const Wiring& wiring, const RunSettings& settings,
                            const MeasuredSpecimen& measured) {
  Console& c = *wiring.console();
  HolderType holder = holderTypeOf(settings.config());
  if (holder == HolderType::Auto) return;
  c.armKey(1);
  c.armKey(2);
  if (holder == HolderType::SemiAuto) {
    c.armKey(3);
    return;
  }
  if (measured.positionSet() != ManualPositionSet::TwoPositions) {
    c.armKey(3);
    c.armKey(4);
  }
  if (measured.positionSet() == ManualPositionSet::SixPositions) {
    c.armKey(5);
    c.armKey(6);
  }
}

// positionHeader withdraws key 8 when position 1 begins, so this must be called again each time a
// result becomes complete.
void offerSave(RunState& st) {
  Console& c = *st.wiring().console();
  c.setKeyHandler(8, [&st] { repeatOrSave(st); });
  offerKey(c, 8, " Save ");
}

void cyclePositionSet(const Wiring& wiring, const RunSettings& settings, MeasuredSpecimen& measured,
                      RunJournal& journaling) {
  Console& c = *wiring.console();
  switch (measured.positionSet()) {
    case ManualPositionSet::TwoPositions:
      measured.selectPositionSet(ManualPositionSet::FourPositions);
      offerKey(c, 3, positionLabel(3));
      offerKey(c, 4, positionLabel(4));
      break;
    case ManualPositionSet::FourPositions:
      measured.selectPositionSet(ManualPositionSet::SixPositions);
      offerKey(c, 5, positionLabel(5));
      offerKey(c, 6, positionLabel(6));
      break;
    case ManualPositionSet::SixPositions:
      measured.selectPositionSet(ManualPositionSet::TwoPositions);
      // Going from six back to two drops four keys at once; keys 1 and 2 belong to every set and
      // stay.
      for (int k = 3; k <= 6; ++k) withdrawKey(c, k);
      break;
  }
  // Journaled after the switch, so the entry is made from the newly selected set.
  journalPositionSet(wiring, settings, measured, journaling);
}

// Key 8 has three outcomes: no reading in slot 1 asks for repeat mode, a complete result is saved,
// and anything between reports a missing position.
void repeatOrSave(RunState& st) {
  Console& c = *st.wiring().console();
  if (st.specimen().readings().a(1) == kEmptySlot) {
    InstrumentBusy busy;
    flushInput(st.link());
    sendCommand(st.link(), '@');
    const DeviceReply& reply = awaitSeriesReply(st.link(), st.specimen());
    // Only a reply starting with "Repeat" turns the mode on; silence or other text leaves it as it
    // was, and the header is redrawn either way.
    if (!reply.noReply && reply.text.compare(0, 6, "Repeat") == 0) {
      st.specimen().requestRepetitions();
    }
    drawRoutineHeader(st.wiring(), st.settings(), st.specimen(), st.link());
    return;
  }
  if (st.specimen().result().complete) {
    if (!saveResult(st)) return;  // the result stays on screen; Save can be pressed again
    // Leaving the specimen follows a successful save only; closing it earlier would give up a
    // result that had not been written.
    journalSpecimenLeft(st.journaling());
    st.menu().requestRestart();
    st.specimen().cancelRepetitions(false);
    st.specimen().close();
    return;
  }
  blankCorner(c, 1);  // the message is shorter than the reply it replaces
  cornerMessage(c, 1, "   ###  MISSING POSITION! ", kNormal);
  c.beep();
}

// The cycle advances before it is read, so the first press from Normal asks for Short.
void cycleMeasuringTime(const Wiring& wiring, const RunSettings& settings,
                        MeasuredSpecimen& measured, InstrumentLink& link) {
  measured.advanceMeasuringTimeCycle();
  MeasuringTime wanted = timeOfCycle(measured.measuringTimeCycle());
  // Forgotten before the request, so that silence leaves the time Unset rather than showing one
  // the instrument may not have taken. The cycle keeps its new place, and sendMeasuringTime asks
  // for that time if it is still Unset at the next start.
  forgetMeasuringTime(link);
  InstrumentBusy busy;
  flushInput(link);
  if (requestMeasuringTime(link, wanted, RevolutionsTaken::OnAnyReply).noReply) return;
  drawRoutineHeader(wiring, settings, measured, link);
}

void killMeasurement(const Wiring& wiring, MeasuredSpecimen& measured, RunJournal& journaling,
                     MenuRequests& menu) {
  Console& c = *wiring.console();
  blankCorner(c, 1);
  cornerMessage(c, 23, "    --> Confirm Kill [Y/N] ? ", kNormal);
  c.beep();
  // Settles::Irreversibly keeps a key typed before the question from answering it. On N only the
  // two corner messages are gone and the specimen stays open.
  if (c.askChoice("YN", Settles::Irreversibly) == 'N') {
    blankCorner(c, 23);
    return;
  }
  c.clearScreenArea();
  journalSpecimenKilled(wiring, journaling);
  menu.requestRestart();
  measured.close();
  wiring.drawStatusPanel();
}

void escapeHandler(const Wiring& wiring, const RunSettings& settings, MeasuredSpecimen& measured,
                   InstrumentLink& link, MenuRequests& menu) {
  Console& c = *wiring.console();
  // An active series takes the first press for itself; only without one does Escape reach the
  // measurement.
  if (measured.repeat().active) {
    endRepetition(wiring, measured, link);
    return;
  }
  // Off before the waits in stopMeasurement, so that another press does not enter this handler
  // again.
  c.disarmEscapeKeys();
  blankCorner(c, 2);
  stopMeasurement(wiring, measured, link, menu);
  armAfterStop(wiring, settings, measured);
}

// Rewrites both rows from the current state, blanking each first so that a shorter text leaves no
// remains. It can be called whenever the mode or the time changes.
void drawRoutineHeader(const Wiring& wiring, const RunSettings& settings,
                       const MeasuredSpecimen& measured, const InstrumentLink& link) {
  Console& c = *wiring.console();
  c.setColour(kBrightWhite);
  c.moveCursor(1, 1);
  c.print(std::string(60, ' '));
  HolderType holder = holderTypeOf(settings.config());
  c.moveCursor(1, 1);
  c.print(holder == HolderType::Manual     ? "Manual holder    "
          : holder == HolderType::SemiAuto ? "Semi-Auto holder "
                                           : "Automatic holder ");
  c.moveCursor(1, 20);
  c.print(rotationSpeedOf(settings.config()) == RotationSpeed::High ? "High speed" : "Low speed");
  if (measured.repeat().requested) {
    // Repeat mode also clears the area beside the results: 29 blanks from column 52 reach column
    // 80, one further than blankCorner.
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
  c.printUsing("Vol:##.##", {double(settings.config().specimenVolume)});
  if (holder != HolderType::Manual)
    c.print(specimenShapeOf(settings.config()) == SpecimenShape::Cylinder ? " Cylin. " : " Cubic ");
  c.moveCursor(2, 20);
  switch (link.measuringTime()) {
    case MeasuringTime::Normal:
      c.print(std::string(10, ' '));
      break;
    case MeasuringTime::Long:
      c.print("Long time ");
      break;
    case MeasuringTime::Short:
      c.print("Short time");
      break;
    // An unknown time prints nothing, and the blanks written above stay.
    case MeasuringTime::Unset:
      break;
  }
  // Callers get the cursor at row 2, column 33, in normal colour.
  c.moveCursor(2, 33);
  c.setColour(kNormal);
}

}  // namespace tarvo
