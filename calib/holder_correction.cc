#include "calib/holder_correction.h"

#include <array>
#include <string>

#include "calib/calibration.h"
#include "console/instrument_corner.h"
#include "console/key_labels.h"
#include "console/screen_regions.h"
#include "journaling/journal_events.h"
#include "journaling/quality_checks.h"
#include "measure/measuring_routine.h"
#include "measure/position_sequences.h"
#include "measure/quality_notes.h"
#include "reduce/vector_reduction.h"

namespace tarvo {

namespace {

constexpr float kHighRemanence = 2e-4f;  // A/m; above it the operator is warned
constexpr int kValueColumn = 45;

bool stopped(const DeviceReply& r) {
  return r.noReply || r.failed;
}

// A holder command with its progress message; false (the routine stops) when the
// instrument did not answer or reported a failure.
bool holderCommand(const Wiring& wiring, InstrumentLink& link, int code, const char* message) {
  sendCommand(link, code);
  cornerMessage(*wiring.console(), 2, message, kBrightWhite);
  return !stopped(awaitReply(link));
}

void waitForEnter(Console& c) {
  while (c.readKey() != "\r") {
  }
}

// Rest, then initial position; an operator who left the holder turned resets it by hand.
bool prepareAutomaticHolder(const Wiring& wiring, MeasuredSpecimen& measured,
                            InstrumentLink& link) {
  Console& c = *wiring.console();
  flushInput(link);
  if (!holderCommand(wiring, link, 'r', "       *** Setting Rest Pos.") ||
      !holderCommand(wiring, link, 'y', "       *** Setting Init Pos."))
    return false;
  if (measured.holderStep() != 1) {
    c.beep();
    cornerMessage(c, 1, "   --> Reset holder position", kLightRed, false);
    cornerMessage(c, 2, "            <CR> to continue", kYellow, false);
    waitForEnter(c);
  }
  measured.resetHolderStep();
  return true;
}

// Main, work and next position, then rest: the automatic holder presents its next side.
bool turnToNextPosition(const Wiring& wiring, MeasuredSpecimen& measured, InstrumentLink& link) {
  Console& c = *wiring.console();
  blankCorner(c, 2);
  if (!holderCommand(wiring, link, 'i', "       *** Setting Main Pos.")) return false;
  c.waitSeconds(0.5);
  if (!holderCommand(wiring, link, 'w', "       *** Setting Work Pos.")) return false;
  c.waitSeconds(0.5);
  if (!holderCommand(wiring, link, 't', "       *** Setting Next Pos.")) return false;
  c.waitSeconds(0.5);
  measured.advanceHolderStep();
  return holderCommand(wiring, link, 'r', "       *** Setting Rest Pos.");
}

// The end of a position of the semi-automatic holder; the operator sets the next one.
// False when the instrument did not answer.
bool nextHandPosition(const Wiring& wiring, InstrumentLink& link) {
  Console& c = *wiring.console();
  blankCorner(c, 2);
  sendCommand(link, 'i');
  if (awaitReply(link).noReply) return false;
  c.moveCursor(kMessageRow, 1);
  c.print(" --> Set next Holder Position, press <CR> to continue");
  waitForEnter(c);
  c.moveCursor(kMessageRow, 1);
  c.print(std::string(80, ' '));
  return true;
}

void showHolderValues(Console& c, HolderType holder, int i, const NormalisedPair& n) {
  c.moveCursor(kMessageTop, 1);
  c.print(" Holder correction");
  c.moveCursor(kMessageTop - 1 + i, kValueColumn);
  c.print(holder == HolderType::Manual ? std::string("H0") : "H" + std::to_string(i));
  c.printUsing("  +##.## +##.##  E+#", {n.m1, n.m2, static_cast<double>(n.e)});
  c.printLine();
}

bool operatorKeepsValues(Console& c, bool tooHigh) {
  const char* question = tooHigh ? " Warning : New values are too high, save them anyway [Y/N] ?"
                                 : " Save new values [Y/N] ?";
  c.moveCursor(kMessageRow, 1);
  c.print(question);
  return c.askChoice("YN", Settles::Irreversibly) == 'Y';
}

// F10 stays withdrawn until the menu's next cycle, also when an Escape stop armed the
// menu's keys again.
void endEarly(Console& c) {
  withdrawKey(c, 10);
}

}  // namespace

void runHolderCorrection(RunState& st) {
  Console& c = *st.wiring().console();
  const InstrumentConfig& cfg = st.settings().config();
  withdrawKey(c, 10);
  FunctionKeysDropped dropped(c);
  st.wiring().placeInHolder(HolderContent::Empty);
  installEscapeHandler(st);

  selectNormalMeasuringTime(st.link());
  st.specimen().emptyPositionSlots();
  c.clearMessageArea();
  const HolderType holder = holderTypeOf(cfg);
  if (holder == HolderType::Auto &&
      !prepareAutomaticHolder(st.wiring(), st.specimen(), st.link())) {
    stopAndRecover(st.wiring(), st.settings(), st.specimen(), st.link());
    return endEarly(c);
  }

  const int positions = holder == HolderType::Manual ? 1 : 3;
  bool tooHigh = false;
  std::array<ComponentPair, 3> pending{};  // stored only when the operator agrees
  for (int i = 1; i <= positions; ++i) {
    flushInput(st.link());
    sendCommand(st.link(), 'g');
    cornerMessage(c, 2, "              <Esc>  to stop ", kYellow, false);
    cornerMessage(c, 1, "   *** CORRECTION IS RUNNING ", kBrightWhite);
    const DeviceReply& reply = awaitSeriesReply(st.link(), st.specimen());
    if (reply.noReply || reply.noData) {
      stopAndRecover(st.wiring(), st.settings(), st.specimen(), st.link());
      return endEarly(c);
    }
    // The holder's own pair, as a specimen reading would have it subtracted: no holder
    // values, no position sign rule.
    PhasedPair p =
        applyPhaseAndGain(reply.r1, reply.r2, cfg.activePhase, cfg.activeGain, cfg.specimenVolume);
    if (p.pairModulus > kHighRemanence) tooHigh = true;
    pending[i - 1] = {p.c1, p.c2};
    showHolderValues(c, holder, i, normaliseMantissas(p.c1, p.c2, reply.range));

    if (holder == HolderType::SemiAuto && i < positions &&
        !nextHandPosition(st.wiring(), st.link()))
      return endEarly(c);
    if (holder == HolderType::Auto && !turnToNextPosition(st.wiring(), st.specimen(), st.link())) {
      stopAndRecover(st.wiring(), st.settings(), st.specimen(), st.link());
      return endEarly(c);
    }
  }

  c.clearFunctionKeys();
  blankCorner(c, 2);
  sendCommand(st.link(), 'i');
  awaitReply(st.link());  // where the holder goes on this is the instrument's business

  // Row 19 above the values and row 24 below the question are free.
  std::vector<ComponentPair> measured(pending.begin(), pending.begin() + positions);
  printInRows(
      c, holderDriftLines(st.journaling().journal(), holder, measured, st.settings().quality()),
      {kMessageTop - 1, kMessageBottom}, kDriftChartCommand);
  bool kept = operatorKeepsValues(c, tooHigh);
  journalHolderCorrection(st.wiring(), st.journaling(), holder, pending, kept);
  if (kept) {
    if (holder == HolderType::Manual) {
      st.settings().keepStandardHolderRemanence(pending[0]);
    } else {
      st.settings().keepAutoHolderRemanence(pending);
    }
    if (!st.settings().save()) holdNotice(c);
  }
  st.wiring().drawStatusPanel();
  st.menu().requestRestart();
}

}  // namespace tarvo
