/*
 * Brings a specimen that the journal still holds as open back into the RunState and hands it to
 * the measuring routine. offerResume compares the recorded settings with those in force, asks the
 * operator, and then either marks the specimen abandoned or rebuilds it. The entered values are
 * restored first; the readings follow through a callback given to resumeMeasuringRoutine, computed
 * again from the stored reply text.
 */
#include "measure/specimen_resume.h"

#include "console/screen_regions.h"
#include "dialogue/journal_events.h"
#include "dialogue/sample_entry.h"
#include "link/reply_parser.h"
#include "measure/measuring_routine.h"
#include "measure/position_sequences.h"
#include "reduce/orientation.h"

namespace tarvo {

namespace {

// The journal keeps the program's floats as doubles: they compare exactly once cast back.
bool same(double recorded, float now) {
  // A NaN equals nothing, itself included, so it counts as a change.
  return static_cast<float>(recorded) == now;
}

void restoreSpecimen(RunState& st, const SpecimenStart& s) {
  openSpecimen(st);
  st.specimen.name = s.name;
  st.specimen.demagNote = s.note;
  float* angles[] = {&st.specimen.specimenAngle1,   &st.specimen.specimenAngle2,
                     &st.specimen.foliationAzimuth, &st.specimen.foliationDip,
                     &st.specimen.lineationTrend,   &st.specimen.lineationPlunge};
  for (int i = 0; i < 6; ++i) *angles[i] = static_cast<float>(s.angles[i].value);
  for (int i = 0; i < 4; ++i)
    st.config.orientationParams[i] = static_cast<float>(s.orientationParams[i]);
  setTectonicCorrection(st, static_cast<TectonicCorrection>(s.tectonicMode));
  // Any recorded count other than 2 or 6 selects four positions. The holder type already matches
  // the recorded one, since changedSetting ran before this.
  if (holderTypeOf(st.config) == HolderType::Manual)
    selectPositionSet(st, s.positions == 2   ? ManualPositionSet::TwoPositions
                          : s.positions == 6 ? ManualPositionSet::SixPositions
                                             : ManualPositionSet::FourPositions);
  // These angles are derived, not recorded, so the specimen angles and orientation parameters
  // above must be in place first.
  st.orientation = isOriented(st)
                       ? convertOrientationAngles(st.specimen, st.config.orientationParams)
                       : OrientationAngles{};
}

// The stored replies through the routine's own conversion and store, a series at a time;
// the last position put back.
int replayReadings(RunState& st, const std::vector<StoredReading>& readings) {
  int last = 0;
  // The inner loop moves i on to end, which is at least i + 1, so every pass makes progress.
  for (std::size_t i = 0; i < readings.size();) {
    int k = readings[i].reading.position;
    // A series is the replies of one press of a position key: their repetition numbers rise.
    std::size_t end = i + 1;
    // Repetitions 1, 2, 3, 1 at one position give a series of three and then a new one, because 1
    // does not exceed 3: the key was pressed again.
    while (end < readings.size() && readings[end].reading.position == k &&
           readings[end].reading.repetition > readings[end - 1].reading.repetition)
      ++end;
    st.repetitionMeanInUse = false;
    RepetitionStore store;
    int count = end - i > 1 ? 1 : 0;  // a series counts its replies from one
    for (; i < end; ++i) {
      const ReadingEvent& r = readings[i].reading;
      ReplyFields fields = parseReply(r.reply);
      if (!r.range || fields.noData) continue;
      takeReading(st, k, fields.range, fields.r1, fields.r2, count, store);
    }
    // Set even when all replies of the series were skipped. It is the last position in journal
    // order, not the highest, and stays 0 for an empty list.
    last = k;
  }
  forgetRepetitionCount(st);
  return last;
}

void sayInMessageRow(Console& con, const std::string& text) {
  con.blankRow(kMessageRow);
  con.moveCursor(kMessageRow, 1);
  con.print(text);
}

}  // namespace

// The first difference found is the one named: if speed and volume both changed, the answer is
// "speed". A changed shape is reported as "holder type".
const char* changedSetting(const InstrumentConfig& c, const SpecimenStart& s) {
  if (static_cast<int>(holderTypeOf(c)) != s.holderType ||
      static_cast<int>(specimenShapeOf(c)) != s.shape)
    return "holder type";
  if (static_cast<int>(rotationSpeedOf(c)) != s.speed) return "speed";
  if (!same(s.volume, c.specimenVolume)) return "volume";
  if (!same(s.gain, c.activeGain) || !same(s.phase, c.activePhase)) return "gain or phase";
  bool holderSame = same(s.standardHolder[0], c.standardHolderRemanence[0]) &&
                    same(s.standardHolder[1], c.standardHolderRemanence[1]);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 2; ++i)
      holderSame = holderSame && same(s.autoHolder[k][i], c.autoHolderRemanence[k][i]);
  return holderSame ? nullptr : "holder values";
}

bool offerResume(RunState& st) {
  if (st.journal == nullptr || !st.link.linkOk) return false;
  std::optional<OpenSpecimen> open = st.journal->lastOpenSpecimen();
  if (!open) return false;
  Console& con = *st.console;
  const SpecimenStart& s = open->specimen;
  if (const char* changed = changedSetting(st.config, s)) {
    sayInMessageRow(con,
                    " *** Specimen " + s.name + " not resumed: the " + changed + " changed since");
    // Once abandoned, the specimen is no longer the journal's open one, so the next start does not
    // offer it again.
    st.journal->setSpecimenState(open->id, SpecimenState::Abandoned);
    return false;
  }
  sayInMessageRow(con, " --> Resume specimen " + s.name + " left unfinished [Y/N] ? ");
  char answer = con.askChoice("YN", Settles::Irreversibly);
  con.blankRow(kMessageRow);
  if (answer == 'N') {
    st.journal->setSpecimenState(open->id, SpecimenState::Abandoned);
    requestRestart(st);  // a new cycle draws the menu's own prompt where the question was
    return false;
  }
  restoreSpecimen(st, s);
  // Ties the restored specimen to its existing journal row, so later readings join the earlier
  // ones there.
  journalSpecimenResumed(st, open->id);
  con.clearScreenArea();
  resumeMeasuringRoutine(st, [&] { return replayReadings(st, open->readings); });
  return true;
}

}  // namespace tarvo
