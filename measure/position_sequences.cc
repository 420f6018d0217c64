#include "measure/position_sequences.h"

#include "console/instrument_corner.h"
#include "console/key_labels.h"
#include "console/screen_regions.h"
#include "journaling/journal_events.h"
#include "measure/measuring_routine.h"
#include "measure/result_screen.h"
#include "reduce/vector_reduction.h"

namespace tarvo {

namespace {

int busyDepth = 0;

bool stopped(const DeviceReply& r) {
  return r.noReply || r.failed;
}

void positionHeader(RunState& st, int k) {
  Console& c = *st.console;
  cornerMessage(
      c, 2, st.repeat.active ? "  <Esc> to finish repetition " : "              <Esc>  to stop ",
      kYellow, false);
  blankCorner(c, 1);
  cornerMessage(c, 1, "           *** P" + std::to_string(k) + " IS RUNNING ", kBrightWhite);
  if (k == 1) withdrawKey(c, 8);
  journalPositionBegins(st, k);
}

// One reply of position k: converted, stored, shown. False when it carried no reading.
// `next` (0 for none) is the command that follows the series' last reading; it goes out
// before the reading is stored and journaled, so that the instrument does not wait on the
// journal's disk sync.
bool readPositionReply(RunState& st, int k, RepetitionStore& store, int next) {
  RepeatState& rep = st.repeat;
  if (rep.requested && rep.count == rep.limit) {
    // The instrument is told to end the series, so the tenth repetition is the last.
    sendByte(st.link, 'x');
    rep.active = false;
    st.console->beep();
  }
  const DeviceReply& reply = awaitReply(st.link);
  if (reply.noData) journalReading(st, k, reply, nullptr, false);
  if (reply.noReply || reply.noData) return false;
  if (next != 0 && !rep.active) sendCommand(st.link, next);
  TakenReading taken = takeReading(st, k, reply.range, reply.r1, reply.r2, rep.count, store);
  journalReading(st, k, reply, &taken.conv, taken.stored);
  return true;
}

// Reads the replies of position k, all of a repetition series, and sends `next` once the
// last has come. False when one was missing; then `next` is not sent.
bool replyLoop(RunState& st, int k, int next) {
  RepetitionStore store;
  do {
    st.console->disarmEscapeKeys();
    if (!readPositionReply(st, k, store, next)) return false;
  } while (st.repeat.active);
  return true;
}

// The "@" exchange that starts a repetition series for the next position.
void requestRepetition(RunState& st, bool compareReply) {
  drawRoutineHeader(st);
  if (compareReply) flushInput(st.link);
  sendCommand(st.link, '@');
  const DeviceReply& reply = awaitReply(st.link);
  bool confirmed = !reply.noReply && reply.text.compare(0, 6, "Repeat") == 0;
  if (!compareReply || confirmed) {
    startRepetitionSeries(st);
  } else {
    // Not confirmed: the position is measured once, and the repetition count of
    // an earlier position must not carry over into it.
    forgetRepetitionCount(st);
  }
}

// The message and the reply of a holder command already sent; false (the sequence stops)
// on no reply or a failed reply.
bool holderReply(RunState& st, const char* message) {
  showProgress(*st.console, message);
  return !stopped(awaitReply(st.link));
}

// Sends a holder command with its message; false as holderReply.
bool holderCommand(RunState& st, int code, const char* message, bool pauseFirst,
                   bool disarmEscape) {
  Console& c = *st.console;
  if (pauseFirst) c.waitSeconds(0.5);
  if (disarmEscape) c.disarmEscapeKeys();
  sendCommand(st.link, code);
  return holderReply(st, message);
}

void singlePosition(RunState& st, int k) {
  Console& c = *st.console;
  c.disarmPositionKeys();
  if (st.repeat.requested) requestRepetition(st, true);
  if (st.placeAtPosition) st.placeAtPosition(k);
  flushInput(st.link);
  sendCommand(st.link, 'g');
  positionHeader(st, k);
  if (!replyLoop(st, k, 'i')) {
    stopAndRecover(st);
    return;
  }
  showProgress(c, "        *** Setting Position ");
  if (awaitReply(st.link).noReply) return;
  bool manual = holderTypeOf(st.config) == HolderType::Manual;
  ManualPositionSet set = st.manualPositionSet;
  if (manual && set != ManualPositionSet::TwoPositions && k > 1 && k < 6 &&
      !(set == ManualPositionSet::FourPositions && k == 4)) {
    showProgress(c, "        *** Setting Position ");
    sendCommand(st.link, 'o');
    if (awaitReply(st.link).noReply) return;
  }
  armOfferedPositionKeys(st);
  if (st.result.complete) offerSave(st);
}

void resetHolderPrompt(Console& c) {
  c.beep();
  cornerMessage(c, 1, "   --> Reset holder position", kLightRed);
  cornerMessage(c, 2, "            <CR> to continue", kYellow);
  while (c.readKey() != "\r") {
  }
}

void automaticCycle(RunState& st) {
  Console& c = *st.console;
  withdrawKey(c, 1);
  withdrawKey(c, 9);
  withdrawKey(c, 10);
  flushInput(st.link);
  sendCommand(st.link, 'r');
  showProgress(c, "      *** Checking Rest Pos. ");
  c.waitSeconds(0.5);
  if (stopped(awaitReply(st.link))) return stopAndRecover(st);
  c.disarmEscapeKeys();
  sendCommand(st.link, 'y');
  showProgress(c, "      *** Checking Init Pos. ");
  c.waitSeconds(0.5);
  if (stopped(awaitReply(st.link))) return stopAndRecover(st);
  if (st.holderStep != 1) resetHolderPrompt(c);
  resetHolderStep(st);
  for (int k = 1; k <= 3; ++k) {
    if (st.repeat.requested) requestRepetition(st, false);
    sendCommand(st.link, 'g');
    positionHeader(st, k);
    if (!replyLoop(st, k, 'i')) return stopAndRecover(st);
    blankCorner(c, 2);
    if (!holderReply(st, "       *** Setting Main Pos.") ||
        !holderCommand(st, 'w', "       *** Setting Work Pos.", true, false) ||
        !holderCommand(st, 't', "       *** Setting Next Pos.", true, true))
      return stopAndRecover(st);
    c.waitSeconds(0.5);
    advanceHolderStep(st);
    if (!holderCommand(st, 'r', "       *** Setting Rest Pos.", false, true))
      return stopAndRecover(st);
  }
  c.setKeyLabel(1, " Start");
  c.armKey(1);
  if (st.result.complete) offerSave(st);
}

// One step of bringing the holder back; false when the instrument reported a failure.
bool recoveryStep(RunState& st, int code, const char* message) {
  Console& c = *st.console;
  flushInput(st.link);
  c.disarmEscapeKeys();
  sendCommand(st.link, code);
  showProgress(c, message);
  c.waitSeconds(0.5);
  return !awaitReply(st.link).failed;
}

void bringHolderBack(RunState& st) {
  Console& c = *st.console;
  // A missing reply does not stop these steps: only a failure reported by the instrument.
  if (!recoveryStep(st, 'i', "       *** Setting Main Pos.")) return;
  if (!recoveryStep(st, 'w', "       *** Setting Work Pos.")) return;
  blankCorner(c, 1);
  c.waitSeconds(0.5);
  if (!recoveryStep(st, 'y', "       *** Setting Init Pos.")) return;
  resetHolderStep(st);
  blankCorner(c, 1);
  c.waitSeconds(0.5);
  recoveryStep(st, 'r', "       *** Setting Rest Pos.");
}

}  // namespace

TakenReading takeReading(RunState& st, int k, int range, float r1, float r2, int& count,
                         RepetitionStore& store) {
  TakenReading taken;
  taken.conv = convertReading(st.config, r1, r2, range, k, count, store, st.repetitionMeanInUse);
  const ConvertedReading& conv = taken.conv;
  if (conv.repetitionStored)
    printRepetitionLine(st, conv.repetitionNumber, k, conv.c1, conv.c2, range);
  if (!conv.pair.finite) return taken;  // nothing usable to store; the series goes on
  StoreOutcome outcome = storeReading(st.readings, st.result, k, conv.pair.m1, conv.pair.m2,
                                      conv.pair.e, st.repetitionMeanInUse, holderTypeOf(st.config),
                                      specimenShapeOf(st.config), st.manualPositionSet);
  taken.stored = outcome.stored;
  showStoreOutcome(st, outcome);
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

void stopAndRecover(RunState& st) {
  const DeviceReply& last = st.link.lastReply;
  if (holderTypeOf(st.config) == HolderType::Auto && last.noReply && st.holderStep != 1 &&
      !last.failed)
    bringHolderBack(st);
  if (st.link.lastReply.failed) st.console->armEscapeKeys(st.link.escapeHandler);
}

void measurePosition(RunState& st, int k) {
  Console& c = *st.console;
  if (InstrumentBusy::busy()) {
    c.beep();
    return;
  }
  if (k >= 2) {
    if (!isExponentSet(st.readings)) {
      c.moveCursor(1, kCornerColumn);
      c.print("     --> START POSITION Nr.1");
      c.beep();
      return;
    }
    withdrawKey(c, 7);
    withdrawKey(c, 9);
  }
  InstrumentBusy guard;
  withdrawKey(c, 10);
  stopRepetitionSeries(st);
  st.repetitionMeanInUse = false;
  if (holderTypeOf(st.config) == HolderType::Auto) {
    automaticCycle(st);
  } else {
    singlePosition(st, k);
  }
}

}  // namespace tarvo
