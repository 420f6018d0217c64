#include "measure/position_sequences.h"

#include "console/instrument_corner.h"
#include "console/key_labels.h"
#include "console/screen_regions.h"
#include "journaling/journal_events.h"
#include "measure/measuring_routine.h"
#include "measure/quality_notes.h"
#include "measure/result_screen.h"
#include "reduce/vector_reduction.h"

namespace tarvo {

namespace {

int busyDepth = 0;

bool stopped(const DeviceReply& r) {
  return r.noReply || r.failed;
}

void positionHeader(Wiring& wiring, const MeasuredSpecimen& measured, RunJournal& journaling,
                    int k) {
  Console& c = *wiring.console();
  cornerMessage(
      c, 2,
      measured.repeat().active ? "  <Esc> to finish repetition " : "              <Esc>  to stop ",
      kYellow, false);
  blankCorner(c, 1);
  cornerMessage(c, 1, "           *** P" + std::to_string(k) + " IS RUNNING ", kBrightWhite);
  if (k == 1) withdrawKey(c, 8);
  journalPositionBegins(journaling, k);
}

// One reply of position k: converted, stored, shown. False when it carried no reading.
// `next` (0 for none) is the command that follows the series' last reading; it goes out
// before the reading is stored and journaled, so that the instrument does not wait on the
// journal's disk sync.
bool readPositionReply(const Wiring& wiring, const RunSettings& settings,
                       MeasuredSpecimen& measured, const DataFiles& files, InstrumentLink& link,
                       RunJournal& journaling, MenuRequests& menu, int k, RepetitionStore& store,
                       int next, RowId& storedRow) {
  const RepeatState& rep = measured.repeat();
  if (rep.requested && rep.count == rep.limit) {
    // The instrument is told to end the series, so the tenth repetition is the last.
    sendByte(link, 'x');
    measured.stopRepetitionSeries();
    wiring.console()->beep();
  }
  const DeviceReply& reply = awaitSeriesReply(link, measured);
  if (reply.noData) journalReading(wiring, journaling, k, reply, nullptr, false);
  if (reply.noReply || reply.noData) return false;
  if (next != 0 && !rep.active) sendCommand(link, next);
  TakenReading taken =
      takeReading(wiring, settings, measured, files, link, journaling, menu, k, reply.range,
                  reply.r1, reply.r2, measured.repetitionCounter(), store);
  RowId row = journalReading(wiring, journaling, k, reply, &taken.conv, taken.stored);
  if (taken.stored) storedRow = row;
  return true;
}

// Reads the replies of position k, all of a repetition series, and sends `next` once the
// last has come. False when one was missing; then `next` is not sent. `storedRow` is the
// journal row of the last reading stored (0: none).
bool replyLoop(const Wiring& wiring, const RunSettings& settings, MeasuredSpecimen& measured,
               const DataFiles& files, InstrumentLink& link, RunJournal& journaling,
               MenuRequests& menu, int k, int next, RowId& storedRow) {
  RepetitionStore store;
  storedRow = 0;
  do {
    wiring.console()->disarmEscapeKeys();
    if (!readPositionReply(wiring, settings, measured, files, link, journaling, menu, k, store,
                           next, storedRow))
      return false;
  } while (measured.repeat().active);
  return true;
}

double clockNow(const Wiring& wiring) {
  return wiring.clock() != nullptr ? wiring.clock()->now() : 0;
}

// Whether position k, measured as a slot of the current exponent, holds a pair.
bool positionHeld(const MeasuredSpecimen& measured, int k) {
  const PositionReadings& r = measured.readings();
  return isExponentSet(r) && r.a(2 * k - 1) != kEmptySlot;
}

// The "@" exchange that starts a repetition series for the next position.
void requestRepetition(RunState& st, bool compareReply) {
  drawRoutineHeader(st.wiring(), st.settings(), st.specimen(), st.link());
  if (compareReply) flushInput(st.link());
  sendCommand(st.link(), '@');
  const DeviceReply& reply = awaitSeriesReply(st.link(), st.specimen());
  bool confirmed = !reply.noReply && reply.text.compare(0, 6, "Repeat") == 0;
  if (!compareReply || confirmed) {
    st.specimen().startRepetitionSeries();
  } else {
    // Not confirmed: the position is measured once, and the repetition count of
    // an earlier position must not carry over into it.
    st.specimen().forgetRepetitionCount();
  }
}

// The message and the reply of a holder command already sent; false (the sequence stops)
// on no reply or a failed reply.
bool holderReply(const Wiring& wiring, MeasuredSpecimen& measured, InstrumentLink& link,
                 const char* message) {
  showProgress(*wiring.console(), message);
  return !stopped(awaitSeriesReply(link, measured));
}

// Sends a holder command with its message; false as holderReply.
bool holderCommand(const Wiring& wiring, MeasuredSpecimen& measured, InstrumentLink& link, int code,
                   const char* message, bool pauseFirst, bool disarmEscape) {
  Console& c = *wiring.console();
  if (pauseFirst) c.waitSeconds(0.5);
  if (disarmEscape) c.disarmEscapeKeys();
  sendCommand(link, code);
  return holderReply(wiring, measured, link, message);
}

void singlePosition(RunState& st, int k) {
  Console& c = *st.wiring().console();
  const double startedAt = clockNow(st.wiring());
  c.disarmPositionKeys();
  if (st.specimen().repeat().requested) requestRepetition(st, true);
  st.wiring().placeAtPosition(k);
  flushInput(st.link());
  sendCommand(st.link(), 'g');
  positionHeader(st.wiring(), st.specimen(), st.journaling(), k);
  RowId storedRow = 0;
  if (!replyLoop(st.wiring(), st.settings(), st.specimen(), st.files(), st.link(), st.journaling(),
                 st.menu(), k, 'i', storedRow)) {
    stopAndRecover(st.wiring(), st.settings(), st.specimen(), st.link());
    return;
  }
  if (positionHeld(st.specimen(), k)) endOfPositionSeries(st, k, storedRow, startedAt);
  showProgress(c, "        *** Setting Position ");
  if (awaitSeriesReply(st.link(), st.specimen()).noReply) return;
  bool manual = holderTypeOf(st.settings().config()) == HolderType::Manual;
  ManualPositionSet set = st.specimen().positionSet();
  if (manual && set != ManualPositionSet::TwoPositions && k > 1 && k < 6 &&
      !(set == ManualPositionSet::FourPositions && k == 4)) {
    showProgress(c, "        *** Setting Position ");
    sendCommand(st.link(), 'o');
    if (awaitSeriesReply(st.link(), st.specimen()).noReply) return;
  }
  armOfferedPositionKeys(st.wiring(), st.settings(), st.specimen());
  if (st.specimen().result().complete) offerSave(st);
}

void resetHolderPrompt(Console& c) {
  c.beep();
  cornerMessage(c, 1, "   --> Reset holder position", kLightRed);
  cornerMessage(c, 2, "            <CR> to continue", kYellow);
  while (c.readKey() != "\r") {
  }
}

void automaticCycle(RunState& st) {
  Console& c = *st.wiring().console();
  withdrawKey(c, 1);
  withdrawKey(c, 9);
  withdrawKey(c, 10);
  flushInput(st.link());
  sendCommand(st.link(), 'r');
  showProgress(c, "      *** Checking Rest Pos. ");
  c.waitSeconds(0.5);
  if (stopped(awaitSeriesReply(st.link(), st.specimen())))
    return stopAndRecover(st.wiring(), st.settings(), st.specimen(), st.link());
  c.disarmEscapeKeys();
  sendCommand(st.link(), 'y');
  showProgress(c, "      *** Checking Init Pos. ");
  c.waitSeconds(0.5);
  if (stopped(awaitSeriesReply(st.link(), st.specimen())))
    return stopAndRecover(st.wiring(), st.settings(), st.specimen(), st.link());
  if (st.specimen().holderStep() != 1) resetHolderPrompt(c);
  st.specimen().resetHolderStep();
  double startedAt = clockNow(st.wiring());
  for (int k = 1; k <= 3; ++k) {
    if (st.specimen().repeat().requested) requestRepetition(st, false);
    sendCommand(st.link(), 'g');
    positionHeader(st.wiring(), st.specimen(), st.journaling(), k);
    RowId storedRow = 0;
    if (!replyLoop(st.wiring(), st.settings(), st.specimen(), st.files(), st.link(),
                   st.journaling(), st.menu(), k, 'i', storedRow))
      return stopAndRecover(st.wiring(), st.settings(), st.specimen(), st.link());
    if (positionHeld(st.specimen(), k)) endOfPositionSeries(st, k, storedRow, startedAt);
    startedAt = clockNow(st.wiring());
    blankCorner(c, 2);
    if (!holderReply(st.wiring(), st.specimen(), st.link(), "       *** Setting Main Pos.") ||
        !holderCommand(st.wiring(), st.specimen(), st.link(), 'w', "       *** Setting Work Pos.",
                       true, false) ||
        !holderCommand(st.wiring(), st.specimen(), st.link(), 't', "       *** Setting Next Pos.",
                       true, true))
      return stopAndRecover(st.wiring(), st.settings(), st.specimen(), st.link());
    c.waitSeconds(0.5);
    st.specimen().advanceHolderStep();
    if (!holderCommand(st.wiring(), st.specimen(), st.link(), 'r', "       *** Setting Rest Pos.",
                       false, true))
      return stopAndRecover(st.wiring(), st.settings(), st.specimen(), st.link());
  }
  c.setKeyLabel(1, " Start");
  c.armKey(1);
  if (st.specimen().result().complete) offerSave(st);
}

// One step of bringing the holder back; false when the instrument reported a failure.
bool recoveryStep(const Wiring& wiring, MeasuredSpecimen& measured, InstrumentLink& link, int code,
                  const char* message) {
  Console& c = *wiring.console();
  flushInput(link);
  c.disarmEscapeKeys();
  sendCommand(link, code);
  showProgress(c, message);
  c.waitSeconds(0.5);
  return !awaitSeriesReply(link, measured).failed;
}

void bringHolderBack(const Wiring& wiring, MeasuredSpecimen& measured, InstrumentLink& link) {
  Console& c = *wiring.console();
  // A missing reply does not stop these steps: only a failure reported by the instrument.
  if (!recoveryStep(wiring, measured, link, 'i', "       *** Setting Main Pos.")) return;
  if (!recoveryStep(wiring, measured, link, 'w', "       *** Setting Work Pos.")) return;
  blankCorner(c, 1);
  c.waitSeconds(0.5);
  if (!recoveryStep(wiring, measured, link, 'y', "       *** Setting Init Pos.")) return;
  measured.resetHolderStep();
  blankCorner(c, 1);
  c.waitSeconds(0.5);
  recoveryStep(wiring, measured, link, 'r', "       *** Setting Rest Pos.");
}

}  // namespace

TakenReading takeReading(const Wiring& wiring, const RunSettings& settings,
                         MeasuredSpecimen& measured, const DataFiles& files,
                         const InstrumentLink& link, RunJournal& journaling, MenuRequests& menu,
                         int k, int range, float r1, float r2, int& count, RepetitionStore& store) {
  TakenReading taken;
  taken.conv = convertReading(settings.config(), r1, r2, range, k, count, store,
                              measured.repetitionMeanFlag());
  const ConvertedReading& conv = taken.conv;
  if (conv.repetitionStored)
    printRepetitionLine(wiring, settings, conv.repetitionNumber, k, conv.c1, conv.c2, range);
  if (!conv.pair.finite) return taken;  // nothing usable to store; the series goes on
  StoreOutcome outcome =
      measured.storeReading(k, conv.pair.m1, conv.pair.m2, conv.pair.e,
                            holderTypeOf(settings.config()), specimenShapeOf(settings.config()));
  taken.stored = outcome.stored;
  showStoreOutcome(wiring, settings, measured, files, link, journaling, menu, outcome);
  return taken;
}

InstrumentBusy::InstrumentBusy() {
  ++busyDepth;
}
InstrumentBusy::~InstrumentBusy() {
  --busyDepth;
}
bool InstrumentBusy::busy() {
  return busyDepth > 0;
}

void stopAndRecover(const Wiring& wiring, const RunSettings& settings, MeasuredSpecimen& measured,
                    InstrumentLink& link) {
  const DeviceReply& last = link.lastReply();
  if (holderTypeOf(settings.config()) == HolderType::Auto && last.noReply &&
      measured.holderStep() != 1 && !last.failed)
    bringHolderBack(wiring, measured, link);
  if (link.lastReply().failed) wiring.console()->armEscapeKeys(link.escapeHandler());
}

// The operator is asked to place the specimen at position k to measure it again; true
// when he confirms with CR, false for N.
bool confirmRemeasure(Console& c, int k) {
  c.beep();
  cornerMessage(c, 1, rightAligned("--> Place it at position " + std::to_string(k)), kLightRed);
  cornerMessage(c, 2, rightAligned("<CR> measure again, <N> no"), kYellow);
  for (;;) {
    std::string key = c.readKey();
    if (key == "\r") return true;
    if (key == "n" || key == "N") {
      blankCorner(c, 1);
      blankCorner(c, 2);
      return false;
    }
  }
}

// One press of a position key, after its checks: the position, or the whole cycle. The
// tries it replaces are the operator's repeat, unless the checks set them due (`checks`).
void measureOnce(RunState& st, int k, bool checks) {
  Console& c = *st.wiring().console();
  withdrawKey(c, 10);
  st.specimen().stopRepetitionSeries();
  st.specimen().useRepetitionMean(false);
  if (holderTypeOf(st.settings().config()) == HolderType::Auto) {
    if (!checks)
      for (int j = 1; j <= 3; ++j) rejectRepeatedPosition(st, j);
    automaticCycle(st);
  } else {
    if (!checks) rejectRepeatedPosition(st, k);
    singlePosition(st, k);
  }
}

void measurePosition(RunState& st, int k) {
  Console& c = *st.wiring().console();
  if (InstrumentBusy::busy()) {
    c.beep();
    showHolderMoving(c);
    return;
  }
  if (k >= 2) {
    if (!isExponentSet(st.specimen().readings())) {
      c.moveCursor(1, kCornerColumn);
      c.print("     --> START POSITION Nr.1");
      c.beep();
      return;
    }
    withdrawKey(c, 7);
    withdrawKey(c, 9);
  }
  InstrumentBusy guard;
  clearHolderMoving(c);
  // A position key pressed while this one runs (the holder still moving) is told, not
  // dropped unseen.
  struct Notice {
    Console& c;
    ~Notice() { c.noticeDisarmedPositionKeys({}); }
  } notice{c};
  c.noticeDisarmedPositionKeys([&c] {
    c.beep();
    showHolderMoving(c);
  });
  measureOnce(st, k, false);
  // A noisy position set due by the checks of the result is measured again from here, not
  // from inside the series that found it.
  while (int again = st.specimen().remeasureDue()) {
    st.specimen().dueForRemeasure(0);
    if (!confirmRemeasure(c, again)) break;
    rejectNoisyPosition(st, again);
    measureOnce(st, again, true);
  }
}

}  // namespace tarvo
