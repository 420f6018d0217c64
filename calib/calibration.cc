#include "calib/calibration.h"

#include <cmath>
#include <string>

#include "console/instrument_corner.h"
#include "console/screen_regions.h"
#include "dialogue/configuration.h"
#include "journaling/journal_events.h"
#include "journaling/quality_checks.h"
#include "link/measuring_time.h"
#include "measure/measuring_routine.h"
#include "measure/quality_notes.h"
#include "reduce/orientation.h"
#include "reduce/vector_reduction.h"

namespace tarvo {

namespace {

constexpr float kGainLimit = 1000.0f;
constexpr float kClippedGain = 999.999f;
constexpr float kLowGainFactor = 0.85f;
constexpr float kHighGainFactor = 1.15f;
constexpr float kPhaseHalfWidth = 25.0f;

struct Nominal {
  float gain;
  float phase;
};
constexpr Nominal kNominalHigh{6.8f, -38.0f};
constexpr Nominal kNominalLow{72.0f, 72.0f};

// Brings the stored constants back from the file. Should the file have gone or been
// damaged during the run, the values in memory stand (the next save writes them back)
// and only the active pair is taken back to the stored one. False then.
bool reloadStoredConstants(RunState& st) {
  if (loadConfiguration(st, ConfigLoadMode::Reload)) return true;
  st.settings().useSpeedCalibration();
  return false;
}

void clearCalibrationArea(Console& c) {
  c.setWindow(kMessageTop - 1, kMessageBottom);
  c.clearScreenArea();
  c.setWindow(1, kWorkBottom);
}

void showNewConstants(Console& c, const InstrumentConfig& cfg, const DeviceReply& reading) {
  c.moveCursor(kMessageTop - 1, 1);
  c.printUsing(" Gain ###.### Phase +###.##", {cfg.activeGain, cfg.activePhase});
  c.printLine();
  // The standard as the new constants measure it: 0 and its magnetization, up to rounding.
  if (cfg.standardVolume == 0) return;  // no meaningful figure; it fails below
  PhasedPair p = applyPhaseAndGain(reading.r1, reading.r2, cfg.activePhase, cfg.activeGain,
                                   cfg.standardVolume);
  NormalisedPair n = normaliseMantissas(p.c1, p.c2, reading.range);
  c.moveCursor(kMessageTop + 1, 1);
  c.printUsing(" CAL: +##.## +##.##  E+#", {n.m1, n.m2, static_cast<double>(n.e)});
  c.printLine();
}

void reportCalibrationError(RunState& st) {
  Console& c = *st.wiring().console();
  reloadStoredConstants(st);  // a failed reload's notice stays up with the prompt below
  c.moveCursor(kMessageTop + 1, 1);
  c.print(" ### Calibration error        ");
  c.beep();
  c.moveCursor(kMessageRow, 1);
  c.print(" --> Press any key to continue");
  c.readKey();
  st.settings().markUncalibrated();
  if (!st.settings().save()) holdNotice(c);
}

std::string askSaveNewValues(Console& c) {
  c.moveCursor(kMessageRow, 1);
  c.print(" Save new values [Y/N] ?");
  return std::string(1, c.askChoice("YN", Settles::Irreversibly));
}

// True when the operator kept the new constants.
bool offerNewConstants(RunState& st) {
  Console& c = *st.wiring().console();
  // The new constants against the instrument's own history, on the rows the Gain, CAL and
  // question rows leave free.
  const InstrumentConfig& cfg = st.settings().config();
  printInRows(c,
              calibrationDriftLines(st.journaling().journal(), rotationSpeedOf(cfg), cfg.activeGain,
                                    cfg.activePhase, st.settings().quality()),
              {kMessageTop, kMessageTop + 2, kMessageBottom}, kDriftChartCommand);
  bool kept = askSaveNewValues(c) == "Y";
  if (kept) {
    st.settings().keepSpeedCalibration();
    if (!st.settings().save()) {
      // Reloading now would bring back the old file's constants and lose the ones the
      // operator kept; they stay in force and go out with the next save.
      holdNotice(c);
      return kept;
    }
  }
  if (!reloadStoredConstants(st)) holdNotice(c);
  return kept;
}

}  // namespace

float calibrationGain(float standardMoment, float r1, float r2) {
  float rho = std::sqrt(r1 * r1 + r2 * r2);
  float gain = standardMoment / (rho + 1e-12f);
  return gain > kGainLimit ? kClippedGain : gain;
}

bool calibrationAccepted(float rotationSpeed, float gain, float phaseDeg) {
  Nominal nominal;
  if (rotationSpeed == 0) {
    nominal = kNominalHigh;
  } else if (rotationSpeed == 1) {
    nominal = kNominalLow;
  } else {
    return true;
  }
  return gain >= kLowGainFactor * nominal.gain && gain <= kHighGainFactor * nominal.gain &&
         std::fabs(phaseDeg - nominal.phase) <= kPhaseHalfWidth;
}

void selectNormalMeasuringTime(InstrumentLink& link) {
  requestMeasuringTime(link, MeasuringTime::Normal, RevolutionsTaken::Always);
}

void holdNotice(Console& console) {
  console.moveCursor(kMessageRow, 1);
  console.print(" --> Press any key to continue");
  console.readKey();
}

void runCalibration(RunState& st) {
  Console& c = *st.wiring().console();
  const InstrumentConfig& cfg = st.settings().config();
  FunctionKeysDropped dropped(c);
  st.wiring().placeInHolder(HolderContent::Standard);
  installEscapeHandler(st);

  selectNormalMeasuringTime(st.link());
  st.specimen().emptyPositionSlots();
  clearCalibrationArea(c);
  const float moment = cfg.standardMagnetization * cfg.standardVolume;

  flushInput(st.link());
  sendCommand(st.link(), 'g');
  cornerMessage(c, 2, "              <Esc>  to stop ", kYellow, false);
  cornerMessage(c, 1, "  *** CALIBRATION IS RUNNING ", kBrightWhite);
  const DeviceReply reading = awaitSeriesReply(st.link(), st.specimen());
  // No reading (time-out, Esc, no data): the link's own report is what the operator sees.
  if (reading.noReply || reading.noData) return;

  blankCorner(c, 2);
  sendCommand(st.link(), 'i');
  cornerMessage(c, 2, "       *** Setting Main Pos.", kBrightWhite);
  if (awaitReply(st.link()).noReply) return;

  st.settings().setCalibrationInForce(calibrationGain(moment, reading.r1, reading.r2),
                                      phaseFromReading(reading.r1, reading.r2));
  c.clearFunctionKeys();
  showNewConstants(c, cfg, reading);

  // A standard volume of 0 (a hand-edited file) gives no usable constants at all.
  bool withinLimits = cfg.standardVolume != 0 &&
                      calibrationAccepted(cfg.rotationSpeed, cfg.activeGain, cfg.activePhase);
  // The journal says whether the constants were put in force: within the limits and kept.
  const float gain = cfg.activeGain, phase = cfg.activePhase;
  if (withinLimits) {
    bool kept = offerNewConstants(st);
    journalCalibration(st.wiring(), st.settings(), st.journaling(), reading, gain, phase, kept);
  } else {
    journalCalibration(st.wiring(), st.settings(), st.journaling(), reading, gain, phase, false);
    reportCalibrationError(st);
  }
  st.wiring().drawStatusPanel();
  st.menu().requestRestart();
}

}  // namespace tarvo
