#include "measure/specimen_resume.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "console/screen_regions.h"
#include "dialogue/sample_entry.h"
#include "files/config_file.h"
#include "journaling/journal_events.h"
#include "link/reply_parser.h"
#include "measure/measuring_routine.h"
#include "measure/position_sequences.h"
#include "measure/quality_notes.h"
#include "output/data_record.h"
#include "platform/file_io.h"
#include "reduce/orientation.h"

namespace tarvo {

namespace {

const char* const kAutoCycleAgain =
    " *** The Auto holder measures the whole cycle P1-P3 again at Start";

HolderType recordedHolder(const SpecimenStart& s) {
  return s.holderType;
}
SpecimenShape recordedShape(const SpecimenStart& s) {
  return s.shape;
}

bool holderDiffers(const InstrumentConfig& c, const SpecimenStart& s) {
  return holderTypeOf(c) != recordedHolder(s) || specimenShapeOf(c) != recordedShape(s);
}

// The gain and phase in force, in the line of the speed in use.
void putActiveCalibration(InstrumentConfig& c, float gain, float phase) {
  bool high = rotationSpeedOf(c) == RotationSpeed::High;
  (high ? c.gainHigh : c.gainLow) = c.activeGain = gain;
  (high ? c.phaseHigh : c.phaseLow) = c.activePhase = phase;
}

// The values `s` was measured with, put into `c`; the journal keeps each float as a double,
// exact once cast back. Each step is one group of changedSetting().
void putVolume(InstrumentConfig& c, const SpecimenStart& s) {
  c.specimenVolume = static_cast<float>(s.volume);
}
void putCalibration(InstrumentConfig& c, const SpecimenStart& s) {
  putActiveCalibration(c, static_cast<float>(s.gain), static_cast<float>(s.phase));
}
void putHolderValues(InstrumentConfig& c, const SpecimenStart& s) {
  for (int i = 0; i < 2; ++i) {
    c.standardHolderRemanence[i] = static_cast<float>(s.standardHolder[i]);
    for (int k = 0; k < 3; ++k)
      c.autoHolderRemanence[k][i] = static_cast<float>(s.autoHolder[k][i]);
  }
}

// Whether ZUZOR4.CFG would hold the same text with the group of values `put` sets.
bool sameInFile(const InstrumentConfig& now, const SpecimenStart& s,
                void (*put)(InstrumentConfig&, const SpecimenStart&)) {
  InstrumentConfig inForce = now, recorded = now;
  putActiveCalibration(inForce, now.activeGain, now.activePhase);
  putActiveCalibration(recorded, now.activeGain, now.activePhase);
  put(recorded, s);
  return formatConfiguration(inForce) == formatConfiguration(recorded);
}

// A holder type and shape other than the file's, chosen with F7 in the run that measured
// the specimen: the journal's newest change of each names the recorded one, and no save
// wrote the file after it.
bool holderChosenAndNeverSaved(Journal& j, const InstrumentConfig& c, const SpecimenStart& s) {
  auto unsaved = [&j](const char* name, bool differs, const std::string& recorded) {
    if (!differs) return true;
    std::optional<SettingChange> change = j.unsavedSettingChange(name);
    return change && change->newValue == recorded;
  };
  return holderDiffers(c, s) &&
         unsaved("holder type", holderTypeOf(c) != recordedHolder(s),
                 holderTypeText(recordedHolder(s))) &&
         unsaved("specimen shape", specimenShapeOf(c) != recordedShape(s),
                 specimenShapeText(recordedShape(s)));
}

// The holder and shape `s` was measured with, selected as F7 selects them; the change is
// journaled, so the file still lacks it until the next save.
void selectRecordedHolder(const Wiring& wiring, RunSettings& settings, MeasuredSpecimen& measured,
                          RunJournal& journaling, const SpecimenStart& s) {
  SettingTexts before = settingTexts(settings);
  HolderType type = recordedHolder(s);
  settings.setHolderType(type);
  settings.setSpecimenShape(recordedShape(s));
  measured.selectPositionSet(type == HolderType::Manual ? ManualPositionSet::FourPositions
                                                        : ManualPositionSet::TwoPositions);
  if (type == HolderType::SemiAuto) measured.setHolderReady(true);
  journalSettingChanges(wiring, settings, journaling, before);
}

// " *** S1: measured with the Auto holder, Cylinder; Y selects it"
std::string recordedHolderLine(const SpecimenStart& s) {
  HolderType type = recordedHolder(s);
  std::string holder = holderTypeText(type) + " holder";
  if (type != HolderType::Manual) holder += ", " + specimenShapeText(recordedShape(s));
  return " *** " + s.name + ": measured with the " + holder + "; Y selects it";
}

// Every position of the automatic holder's cycle has a stored reading.
bool cycleComplete(const std::vector<StoredReading>& readings) {
  bool stored[4] = {};
  for (const StoredReading& r : readings)
    if (r.reading.stored && r.reading.position >= 1 && r.reading.position <= 3)
      stored[r.reading.position] = true;
  return stored[1] && stored[2] && stored[3];
}

// The hand-placed holder's set the specimen was measured with. A journal written before the
// set's changes were recorded holds the count at the entry; a fifth or sixth position says six.
ManualPositionSet recordedPositionSet(const OpenSpecimen& open) {
  int positions = open.specimen.positions;
  for (const StoredReading& r : open.readings)
    if (r.reading.position > 4) positions = 6;
  return positions == 2   ? ManualPositionSet::TwoPositions
         : positions == 6 ? ManualPositionSet::SixPositions
                          : ManualPositionSet::FourPositions;
}

// The specimen as entered, and P1-P4, as the journal recorded them.
SpecimenInfo entryOf(const SpecimenStart& s) {
  SpecimenInfo info{s.name, s.note};
  float* angles[] = {&info.specimenAngle1, &info.specimenAngle2, &info.foliationAzimuth,
                     &info.foliationDip,   &info.lineationTrend, &info.lineationPlunge};
  for (int i = 0; i < 6; ++i) *angles[i] = static_cast<float>(s.angles[i].value);
  return info;
}
std::array<float, 4> parametersOf(const SpecimenStart& s) {
  std::array<float, 4> params{};
  for (int i = 0; i < 4; ++i) params[i] = static_cast<float>(s.orientationParams[i]);
  return params;
}

void restoreSpecimen(RunSettings& settings, MeasuredSpecimen& measured, const DataFiles& files,
                     MenuRequests& menu, const OpenSpecimen& open) {
  const SpecimenStart& s = open.specimen;
  openSpecimen(measured, menu);
  measured.describe(entryOf(s));
  InstrumentConfig recorded = settings.config();
  recorded.orientationParams = parametersOf(s);
  // Equal to those in force as the file holds them; the replay needs them bit for bit.
  putVolume(recorded, s);
  putCalibration(recorded, s);
  putHolderValues(recorded, s);
  settings.adopt(recorded);
  settings.setTectonicCorrection(s.tectonicMode);
  if (holderTypeOf(settings.config()) == HolderType::Manual)
    measured.selectPositionSet(recordedPositionSet(open));
  measured.orient(files.oriented() ? convertOrientationAngles(measured.info(),
                                                              settings.config().orientationParams)
                                   : OrientationAngles{});
}

// The stored replies through the routine's own conversion and store, a series at a time;
// the last position put back. `inUse[k]`: the row of the reading last stored for position k.
int replayReadings(const Wiring& wiring, const RunSettings& settings, MeasuredSpecimen& measured,
                   const DataFiles& files, const InstrumentLink& link, RunJournal& journaling,
                   MenuRequests& menu, const std::vector<StoredReading>& readings,
                   std::array<RowId, 7>& inUse) {
  int last = 0;
  for (std::size_t i = 0; i < readings.size();) {
    int k = readings[i].reading.position;
    // A series is the replies of one press of a position key: their repetition numbers rise.
    std::size_t end = i + 1;
    while (end < readings.size() && readings[end].reading.position == k &&
           readings[end].reading.repetition > readings[end - 1].reading.repetition)
      ++end;
    measured.useRepetitionMean(false);
    RepetitionStore store;
    int count = end - i > 1 ? 1 : 0;  // a series counts its replies from one
    for (; i < end; ++i) {
      const ReadingEvent& r = readings[i].reading;
      ReplyFields fields = parseReply(r.reply);
      if (!r.range || fields.noData) continue;
      if (takeReading(wiring, settings, measured, files, link, journaling, menu, k, fields.range,
                      fields.r1, fields.r2, count, store)
              .stored &&
          k >= 1 && k <= 6)
        inUse[k] = readings[i].id;
    }
    last = k;
  }
  measured.forgetRepetitionCount();
  return last;
}

// A Save whose journal rows still waited behind another program's lock when the program was
// killed: the files hold its record while the journal has the specimen open. The last record
// of the run's data file, past every record a journaled Save wrote there, with this entry's
// name, note, angles and parameters, is that Save's. The file name when so.
std::optional<std::string> savedWithoutItsRows(Journal& j, const OpenSpecimen& open) {
  std::optional<std::pair<std::string, int>> file = j.dataFileOfRun(open.run);
  if (!file) return std::nullopt;
  int count = countRecords(file->first);
  if (count <= file->second) return std::nullopt;
  FileRead read = readFileCapped(file->first, static_cast<std::size_t>(count) * kDataRecordSize);
  if (read.status != FileRead::Ok || read.bytes.size() < std::size_t(count) * kDataRecordSize)
    return std::nullopt;
  std::string_view last(read.bytes);
  last = last.substr(std::size_t(count - 1) * kDataRecordSize, kDataRecordSize);
  const SpecimenStart& s = open.specimen;
  std::string built = buildDataRecord(entryOf(s), MagnetizationResult{}, 0, parametersOf(s));
  // Everything but the result's own fields (X, Y, Z, E, and the precision at the end).
  const RecordField& x = kRecordFields[static_cast<int>(RecordFieldId::X)];
  const RecordField& angle1 = kRecordFields[static_cast<int>(RecordFieldId::SpecimenAngle1)];
  const RecordField& precision = kRecordFields[static_cast<int>(RecordFieldId::Precision)];
  auto entryFields = [&](std::string_view r) {
    return std::string(r.substr(0, x.offset)) +
           std::string(r.substr(angle1.offset, precision.offset - angle1.offset));
  };
  if (entryFields(last) != entryFields(built)) return std::nullopt;
  return std::filesystem::path(file->first).filename().string();
}

void sayInRow(Console& con, int row, const std::string& text) {
  con.blankRow(row);
  con.moveCursor(row, 1);
  con.print(text);
}

void sayInMessageRow(Console& con, const std::string& text) {
  sayInRow(con, kMessageRow, text);
}

}  // namespace

const char* changedSetting(const InstrumentConfig& c, const SpecimenStart& s, bool holderType) {
  if (holderType && holderDiffers(c, s)) return "holder type";
  if (rotationSpeedOf(c) != s.speed) return "speed";
  if (!sameInFile(c, s, putVolume)) return "volume";
  if (!sameInFile(c, s, putCalibration)) return "gain or phase";
  if (!sameInFile(c, s, putHolderValues)) return "holder values";
  return nullptr;
}

bool offerResume(RunState& st, const std::function<void()>& prepareMenu) {
  if (st.journaling().journal() == nullptr || !st.link().linkOk()) return false;
  std::optional<OpenSpecimen> open = st.journaling().journal()->lastOpenSpecimen();
  if (!open) return false;
  Console& con = *st.wiring().console();
  const SpecimenStart& s = open->specimen;
  if (std::optional<std::string> file = savedWithoutItsRows(*st.journaling().journal(), *open)) {
    sayInMessageRow(
        con, " *** Specimen " + s.name + " not resumed: its record ends " + *file + " already");
    st.journaling().journal()->setSpecimenState(open->id, SpecimenState::Abandoned);
    return false;
  }
  auto refuse = [&](const char* changed) {
    sayInMessageRow(con,
                    " *** Specimen " + s.name + " not resumed: the " + changed + " changed since");
    st.journaling().journal()->setSpecimenState(open->id, SpecimenState::Abandoned);
    return false;
  };
  bool holderToSelect =
      holderChosenAndNeverSaved(*st.journaling().journal(), st.settings().config(), s);
  if (const char* changed = changedSetting(st.settings().config(), s, !holderToSelect))
    return refuse(changed);
  // The lines above the question, in the rows the menu leaves blank.
  std::vector<std::string> notes;
  if (holderToSelect) notes.push_back(recordedHolderLine(s));
  if (recordedHolder(s) == HolderType::Auto && !cycleComplete(open->readings))
    notes.push_back(kAutoCycleAgain);
  int row = kMessageRow - static_cast<int>(notes.size());
  for (const std::string& note : notes) sayInRow(con, row++, note);
  sayInMessageRow(con, " --> Resume specimen " + s.name + " left unfinished [Y/N] ? ");
  char answer = con.askChoice("YN", Settles::Irreversibly);
  for (int r = kMessageRow - static_cast<int>(notes.size()); r <= kMessageRow; ++r) con.blankRow(r);
  if (answer == 'N') {
    st.journaling().journal()->setSpecimenState(open->id, SpecimenState::Abandoned);
    st.menu().requestRestart();  // a new cycle draws the menu's own prompt where the question was
    return false;
  }
  if (holderToSelect) {
    selectRecordedHolder(st.wiring(), st.settings(), st.specimen(), st.journaling(), s);
    if (prepareMenu) prepareMenu();
    // An automatic holder that fails to start runs as the semi-automatic one.
    if (const char* changed = changedSetting(st.settings().config(), s)) return refuse(changed);
  }
  restoreSpecimen(st.settings(), st.specimen(), st.files(), st.menu(), *open);
  journalSpecimenResumed(st.journaling(), open->id);
  journalPositionSet(st.wiring(), st.settings(), st.specimen(),
                     st.journaling());  // a row of an older program may hold the count at the entry
  con.clearScreenArea();
  resumeMeasuringRoutine(st, [&] {
    std::array<RowId, 7> inUse{};
    int last = replayReadings(st.wiring(), st.settings(), st.specimen(), st.files(), st.link(),
                              st.journaling(), st.menu(), open->readings, inUse);
    takeUpReplayedTries(st, inUse);
    takeUpMissingCheck(st);
    return last;
  });
  return true;
}

}  // namespace tarvo
