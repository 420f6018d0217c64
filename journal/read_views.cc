// The journal's read views: what the program, the subcommands and the exports read back.
// A read never marks the journal failing; a short one leaves its reason in readError().
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "journal/journal.h"
#include "journal/read_queries.h"
#include "journal/statement.h"

namespace tarvo {

namespace {

// The enum's numeric value is the index into this table, and the same words are stored in the
// database and written out in the SQL. The order must follow SpecimenState, and changing a word
// would orphan the rows that hold it.
const char* kSpecimenStates[] = {"open", "saved", "killed", "abandoned"};
// Ordered as SaveState for the same reason. The first three words are the states kPendingSaves
// selects; "done" and "failed" end a Save.
const char* kSaveStates[] = {"begun", "record_written", "report_written", "done", "failed"};

// Turns stored text into the enum by its place in the table: "done" is at index 3 and becomes the
// SaveState of value 3. Text not in the table reads as Failed, so it is not taken for a finished
// Save. The loop's bound must grow with the table.
SaveState saveStateFrom(const std::string& s) {
  for (int i = 0; i < 5; ++i)
    if (s == kSaveStates[i]) return static_cast<SaveState>(i);
  return SaveState::Failed;
}
// Unknown text reads as Killed, so such a specimen is shown neither as open nor as saved.
SpecimenState specimenStateFrom(const std::string& s) {
  for (int i = 0; i < 4; ++i)
    if (s == kSpecimenStates[i]) return static_cast<SpecimenState>(i);
  return SpecimenState::Killed;
}

}  // namespace

// The reverse of specimenStateFrom. There is no fallback in this direction, so a new enum value
// needs its word in the table first.
const char* toText(SpecimenState s) {
  return kSpecimenStates[static_cast<int>(s)];
}
const char* toText(SaveState s) {
  return kSaveStates[static_cast<int>(s)];
}

// Gives the Saves that began but reached neither done nor failed, oldest first. Each carries its
// record and report text, with the lengths of both files from before the Save. Columns are read by
// number, so the order here and in kPendingSaves must change together.
std::vector<PendingSave> Journal::pendingSaves() {
  Stmt s(db_, read_sql::kPendingSaves);
  return allRows(s, [&] {
    PendingSave p;
    p.id = s.integer(0);
    p.specimen = p.bytes.specimen = s.integer(1);
    // A Save without a result has NULL in this column; 0 stands for "none" in both copies of the
    // id.
    p.result = p.bytes.result = s.isNull(2) ? 0 : s.integer(2);
    p.run = s.integer(3);
    p.specimenName = s.text(4);
    p.bytes.dataPath = s.text(5);
    p.bytes.reportPath = s.text(6);
    p.bytes.recordNumber = s.whole(7);
    p.bytes.record = s.text(8);
    p.bytes.reportBlock = s.text(9);
    p.bytes.dataLengthBefore = s.integer(10);
    p.bytes.reportLengthBefore = s.integer(11);
    p.state = saveStateFrom(s.text(12));
    p.begunAt = s.text(13);
    return p;
  });
}

// Returns a specimen's readings in the order they were inserted. The id is bound as given, without
// resolve(), so it must be the row's id in the database. The optional columns keep NULL apart from
// a measured zero.
std::vector<StoredReading> Journal::readings(RowId specimen) {
  Stmt s(db_, read_sql::kReadings);
  s.bind(1, specimen);
  return allRows(s, [&] {
    StoredReading r;
    r.id = s.integer(0);
    r.at = s.text(1);
    r.reading.specimen = specimen;
    r.reading.position = s.whole(2);
    r.reading.repetition = s.whole(3);
    r.reading.reply = s.text(4);
    r.reading.range = s.optWhole(5);
    r.reading.before1 = s.optReal(6);
    r.reading.before2 = s.optReal(7);
    r.reading.after1 = s.optReal(8);
    r.reading.after2 = s.optReal(9);
    r.reading.stored = s.integer(10) != 0;
    return r;
  });
}

namespace {

// The specimen's columns in the order readSpecimenColumns takes them.
constexpr const char* kSpecimenColumns[] = {"name",
                                            "note",
                                            "input_way",
                                            "angle1_text",
                                            "angle1",
                                            "angle2_text",
                                            "angle2",
                                            "foliation_azimuth_text",
                                            "foliation_azimuth",
                                            "foliation_dip_text",
                                            "foliation_dip",
                                            "lineation_trend_text",
                                            "lineation_trend",
                                            "lineation_plunge_text",
                                            "lineation_plunge",
                                            "p1",
                                            "p2",
                                            "p3",
                                            "p4",
                                            "tectonic_mode",
                                            "volume",
                                            "holder_type",
                                            "shape",
                                            "speed",
                                            "gain",
                                            "phase",
                                            "standard_holder_a",
                                            "standard_holder_b",
                                            "auto1_a",
                                            "auto1_b",
                                            "auto2_a",
                                            "auto2_b",
                                            "auto3_a",
                                            "auto3_b",
                                            "positions"};

// "p.name, p.note, ..." for a table named by the prefix ("p.") or none ("").
std::string specimenColumns(const std::string& prefix) {
  std::string out;
  // The separator goes before every name but the first, so the list has no trailing comma and can
  // stand directly before FROM.
  for (const char* c : kSpecimenColumns) out += (out.empty() ? "" : ", ") + prefix + c;
  return out;
}

// Reads the specimen columns starting at column c.
SpecimenStart readSpecimenColumns(Stmt& s, int c) {
  // c moves on one column per read, so these statements must keep the order of kSpecimenColumns
  // exactly; a column added to one and not the other shifts all that follow. The list has 35
  // names: started at 22, as in forEachSavedStep, it takes columns 22 to 56.
  SpecimenStart sp;
  sp.name = s.text(c++);
  sp.note = s.text(c++);
  sp.inputWay = s.text(c++);
  // An angle takes two columns, first the text as entered and then its number, so the six angles
  // fill the twelve columns after input_way.
  for (EnteredAngle& a : sp.angles) {
    a.text = s.text(c++);
    a.value = s.real(c++);
  }
  for (double& p : sp.orientationParams) p = s.real(c++);
  sp.tectonicMode = s.enumOf<TectonicCorrection>(c++);
  sp.volume = s.real(c++);
  sp.holderType = s.enumOf<HolderType>(c++);
  sp.shape = s.enumOf<SpecimenShape>(c++);
  sp.speed = s.enumOf<RotationSpeed>(c++);
  sp.gain = s.real(c++);
  sp.phase = s.real(c++);
  sp.standardHolder[0] = s.real(c++);
  sp.standardHolder[1] = s.real(c++);
  for (auto& pair : sp.autoHolder) {
    pair[0] = s.real(c++);
    pair[1] = s.real(c++);
  }
  sp.positions = s.whole(c++);
  return sp;
}

}  // namespace

namespace read_sql {

// Only the specimens still open are looked at, each by its Saves.
const char* const kMendSavedSpecimens =
    "UPDATE specimens SET state = 'saved', "
    "ended_at = (SELECT v.ended_at FROM saves v WHERE v.specimen_id = specimens.id AND "
    "v.state = 'done' ORDER BY v.id DESC LIMIT 1), "
    "ended_run_id = (SELECT v.ended_run_id FROM saves v WHERE v.specimen_id = specimens.id "
    "AND v.state = 'done' ORDER BY v.id DESC LIMIT 1) "
    "WHERE state = 'open' AND EXISTS (SELECT 1 FROM saves v WHERE v.specimen_id = specimens.id "
    "AND v.state = 'done')";

// The IN list visits the state index once per state, so ORDER BY needs a small sort to merge the
// three groups by id.
const char* const kPendingSaves =
    "SELECT s.id, s.specimen_id, s.result_id, s.run_id, p.name, s.data_path, s.report_path, "
    "s.record_number, s.record, s.report_block, s.data_length_before, s.report_length_before, "
    "s.state, s.at FROM saves s JOIN specimens p ON p.id = s.specimen_id "
    "WHERE s.state IN ('begun', 'record_written', 'report_written') ORDER BY s.id";

const char* const kReadings =
    "SELECT id, at, position, repetition, reply, range, before_1, before_2, after_1, after_2, "
    "stored FROM readings WHERE specimen_id = ? ORDER BY id";

// Finds the newest open specimen of another run, passing over one that has a done Save even though
// its state still says open. IS NOT treats NULL as a value; with != a NULL on either side would
// drop the row.
std::string lastOpenSpecimen() {
  return "SELECT id, run_id, at, " + specimenColumns("") +
         " FROM specimens p WHERE state = 'open' AND run_id IS NOT ? AND NOT EXISTS (SELECT 1 "
         "FROM saves v WHERE v.specimen_id = p.id AND v.state = 'done') ORDER BY id DESC LIMIT 1";
}

// A run that has no data file gives no row, just as an unknown run does, so the caller has one
// case to handle.
const char* const kRunDataFile =
    "SELECT data_file FROM runs WHERE id = ? AND data_file IS NOT NULL";

// max() over no rows gives NULL, which coalesce turns into 0: a file without done Saves still
// gives one row.
const char* const kDataFileLastRecord =
    "SELECT coalesce(max(record_number), 0) FROM saves WHERE data_path = ? AND state = 'done'";

// A save in the same millisecond counts as after: then the file may hold the value.
const char* const kUnsavedSetting =
    "SELECT c.run_id, c.at, c.old_value, c.new_value FROM setting_changes c "
    "WHERE c.id = (SELECT max(id) FROM setting_changes WHERE name = ?) "
    "AND NOT EXISTS (SELECT 1 FROM config_saves v WHERE v.ok AND v.at >= c.at)";

// The 22 columns before the specimen's own fix the numbers used in forEachSavedStep, from 0 for
// ended_at to 21 for simulated. A column added here moves the start of the specimen's columns as
// well.
std::string savedSteps(const JournalFilter& f) {
  const std::string columns =
      "SELECT v.ended_at, v.record_number, v.data_path, p.id, t.x, t.y, t.z, t.exponent, "
      "t.modulus, t.precision, t.deviation, t.dec_specimen, t.inc_specimen, t.dec_geographic, "
      "t.inc_geographic, t.dec_tilt, t.inc_tilt, t.dec_full, t.inc_full, r.id, "
      "r.program_version, r.simulated, " +
      specimenColumns("p.");
  // These are inner joins, so a done Save without a result or a run is left out. The date's
  // parameter comes first and the name's is added after it, which is the order forEachSavedStep
  // binds them in.
  const std::string joins =
      " JOIN results t ON t.id = v.result_id JOIN runs r ON r.id = v.run_id WHERE v.state = "
      "'done' AND v.ended_at >= ?";
  // One specimen is found by its name's key (as specimenNameKey makes it: no blanks around
  // it, upper case) and its few Saves; CROSS JOIN keeps SQLite to that order of tables.
  if (!f.specimen.empty())
    return columns + " FROM specimens p CROSS JOIN saves v ON v.specimen_id = p.id" + joins +
           " AND upper(trim(p.name, ' ')) = upper(trim(?, ' ')) ORDER BY v.ended_at, v.id";
  // The planner would take the index of every state and sort: this one is in order.
  return columns +
         " FROM saves v INDEXED BY saves_done_by_end JOIN specimens p ON p.id = v.specimen_id" +
         joins + " ORDER BY v.ended_at, v.id";
}

const char* const kRunPorts = "SELECT port FROM run_ports WHERE run_id = ? ORDER BY id";

// Lists specimens whether or not they have a result or a Save: the LEFT JOINs leave those columns
// NULL. max(id) picks the newest of each, so a specimen with several Saves stays one row.
// Positions are counted once however often they were read, and only from stored readings.
std::string specimens(const JournalFilter& f) {
  return std::string(
             "SELECT p.id, p.at, p.name, p.note, p.positions, p.state, "
             "(SELECT count(DISTINCT position) FROM readings r WHERE r.specimen_id = p.id AND "
             "r.stored), t.modulus, t.dec_specimen, t.inc_specimen, t.dec_geographic, "
             "t.inc_geographic, t.dec_tilt, t.inc_tilt, t.dec_full, t.inc_full, v.state, "
             "v.record_number, t.exponent FROM specimens p "
             "LEFT JOIN results t ON t.id = (SELECT max(id) FROM results WHERE specimen_id = "
             "p.id) LEFT JOIN saves v ON v.id = (SELECT max(id) FROM saves WHERE specimen_id = "
             "p.id) WHERE p.at >= ?") +
         (f.specimen.empty() ? "" : " AND p.name = ? COLLATE NOCASE") + " ORDER BY p.at, p.id";
}

// The highest id serves as the count because ids run from 1 without gaps or deletions; this reads
// one index entry instead of walking the table.
const char* const kSavedNameCount = "SELECT coalesce(max(id), 0) FROM saved_names";

const char* const kLastSavedAt =
    "SELECT max(ended_at) FROM saves INDEXED BY saves_done_by_end WHERE state = 'done'";

// The names are numbered from 1 in the order inserted and never deleted: a page is a range
// of ids.
const char* const kSavedNamePage =
    "SELECT name FROM saved_names WHERE id > ?1 AND id <= ?1 + ?2 ORDER BY id";

// A half-open range of keys finds the names that start with the prefix. min(id) then picks the one
// numbered first, which need not be first in the alphabet.
const char* const kSavedNameFirst = "SELECT min(id) FROM saved_names WHERE key >= ?1 AND key < ?2";

// The functions are applied to the parameter and not to the column, so the index on key can still
// be used.
const char* const kSavedNameIndex = "SELECT id FROM saved_names WHERE key = upper(trim(?, ' '))";

}  // namespace read_sql

// Gives the specimen an earlier run left unfinished, with its readings, or nothing. The present
// run's id is bound so that its own open specimen is not offered.
std::optional<OpenSpecimen> Journal::lastOpenSpecimen() {
  const std::string sql = read_sql::lastOpenSpecimen();
  Stmt s(db_, sql.c_str());
  s.bindId(1, resolve(runId_));
  return firstRow(s, [&] {
    OpenSpecimen o;
    o.id = s.integer(0);
    o.run = s.integer(1);
    o.startedAt = s.text(2);
    // Three columns of the query's own, id, run_id and at, come before the specimen's.
    o.specimen = readSpecimenColumns(s, 3);
    o.readings = readings(o.id);
    return o;
  });
}

// Returns the run's data file and the highest record number saved in it. A run without a file
// gives nullopt, while a file with no done Save gives the pair (file, 0). The second query goes by
// path, so Saves of other runs into the same file count too.
std::optional<std::pair<std::string, int>> Journal::dataFileOfRun(RowId run) {
  Stmt s(db_, read_sql::kRunDataFile);
  s.bindId(1, resolve(run));
  std::optional<std::string> file = firstRow(s, [&] { return s.text(0); });
  if (!file) return std::nullopt;
  Stmt m(db_, read_sql::kDataFileLastRecord);
  m.bind(1, *file);
  return firstRow(m, [&] { return std::make_pair(*file, static_cast<int>(m.integer(0))); });
}

// Returns the newest change of the setting if no successful config save has followed it. Older
// changes are not considered: a change saved at 10:00 and another made at 10:05 give the later
// one.
std::optional<SettingChange> Journal::unsavedSettingChange(const std::string& name) {
  // A save in the same millisecond counts as after: then the file may hold the value.
  Stmt s(db_, read_sql::kUnsavedSetting);
  s.bind(1, name);
  return firstRow(s, [&] { return SettingChange{s.integer(0), s.text(1), s.text(2), s.text(3)}; });
}

// Hands over the saved steps one at a time in order of saving, so a long journal need not be held
// in memory. take gets a reference it may move from, as savedSteps does. True means that the steps
// and their ports were read to the end; on false, take may already have been called for some.
bool Journal::forEachSavedStep(const JournalFilter& f,
                               const std::function<void(SavedStep&)>& take) {
  const std::string sql = read_sql::savedSteps(f);
  Stmt s(db_, sql.c_str());
  s.bind(1, f.since);
  if (!f.specimen.empty()) s.bind(2, f.specimen);
  // Many steps share a run: its ports are read once.
  std::map<RowId, std::vector<std::string>> portsOfRun;
  bool whole = true;
  while (s.row()) {
    // Read ahead of the lower columns because savedStepNamed needs the name and note to make the
    // step that the rest is filled into.
    SpecimenStart specimen = readSpecimenColumns(s, 22);
    SavedStep r = savedStepNamed(specimen.name, specimen.note);
    r.savedAt = s.text(0);
    r.record = s.whole(1);
    r.dataFile = s.text(2);
    r.journalSpecimen = s.integer(3);
    r.mantissa = {s.real(4), s.real(5), s.real(6)};
    r.exponent = s.real(7);
    r.modulus = s.real(8);
    r.precision = s.real(9);
    r.deviation = s.real(10);
    // Declination and inclination alternate: i = 0 reads columns 11 and 12 for the specimen frame,
    // i = 3 reads 17 and 18 for the full correction.
    for (int i = 0; i < 4; ++i) {
      r.dec[i] = s.optReal(11 + 2 * i);
      r.inc[i] = s.optReal(12 + 2 * i);
    }
    RowId run = s.integer(19);
    r.programVersion = s.text(20);
    r.simulated = s.integer(21) != 0;
    // Index 1 is the geographic frame; a declination there is what marks the step as oriented.
    r.oriented = r.dec[1].has_value();
    for (int i = 0; i < 6; ++i) {
      r.angles[i] = specimen.angles[i].value;
      r.anglesTyped[i] = specimen.angles[i].text;
    }
    r.params = specimen.orientationParams;
    r.volume = specimen.volume;
    r.holder = specimen.holderType;
    r.positions = specimen.positions;
    // try_emplace inserts an empty list only for a run not met before, so twenty steps of one run
    // query its ports once. A run with no ports is remembered too.
    auto [it, fresh] = portsOfRun.try_emplace(run);
    if (fresh) {
      Stmt ports(db_, read_sql::kRunPorts);
      ports.bind(1, run);
      while (ports.row()) it->second.push_back(ports.text(0));
      noteRead(ports.rc());
      // A short read of the ports does not stop the steps, but once whole is false it stays false.
      whole = whole && ports.rc() == SQLITE_DONE;
    }
    // Copied, because later steps of the same run take the list from the map again.
    r.ports = it->second;
    take(r);
  }
  noteRead(s.rc());
  // row() ends the loop on an error as well as at the end of the rows; only SQLITE_DONE tells that
  // nothing was cut off.
  return whole && s.rc() == SQLITE_DONE;
}

// Collects the steps into a vector. The success flag is dropped, so after a failed read the result
// holds the steps that came before it.
std::vector<SavedStep> Journal::savedSteps(const JournalFilter& f) {
  std::vector<SavedStep> out;
  forEachSavedStep(f, [&](SavedStep& step) { out.push_back(std::move(step)); });
  return out;
}

int Journal::savedSpecimenCount() {
  Stmt s(db_, read_sql::kSavedNameCount);
  return firstRow(s, [&] { return s.whole(0); }).value_or(0);
}

std::string Journal::lastSavedAt() {
  Stmt s(db_, read_sql::kLastSavedAt);
  return firstRow(s, [&] { return s.text(0); }).value_or(std::string());
}

// Gives a page of saved names with their steps. first counts from 0 while ids start at 1, so first
// = 20 and count = 10 take ids 21 to 30. The names are read completely before the steps, which
// cost one query per name and are not limited by date.
std::vector<SpecimenSteps> Journal::savedSpecimens(int first, int count) {
  Stmt s(db_, read_sql::kSavedNamePage);
  s.bind(1, first).bind(2, count);
  std::vector<SpecimenSteps> out = allRows(s, [&] { return SpecimenSteps{s.text(0), {}}; });
  for (SpecimenSteps& sp : out)
    forEachSavedStep({"", sp.name}, [&](SavedStep& step) { sp.steps.push_back(std::move(step)); });
  return out;
}

namespace {

// Turns an id numbered from 1 into an index from 0, so id 1 gives 0. The null test is needed
// because min(id) over no match gives one row holding NULL. The callers pass the statement's
// result code to noteRead themselves.
std::optional<int> indexOf(Stmt& s) {
  if (s.row() && !s.isNull(0)) return s.whole(0) - 1;
  return std::nullopt;
}

}  // namespace

// Finds the first-numbered saved name that starts with the prefix. The index it returns can be
// passed as first to savedSpecimens.
std::optional<int> Journal::findSavedSpecimen(const std::string& prefix) {
  std::string key = prefix;
  // Only a to z are raised, as SQLite's built-in upper() does for the stored keys; a locale's
  // rules could give letters that match no key.
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  Stmt s(db_, read_sql::kSavedNameFirst);
  // The byte 0xff does not occur in UTF-8, so the prefix with it added sorts after every key that
  // starts with the prefix: "SA01" takes in SA01A and SA01B but stops before SA02.
  s.bind(1, key).bind(2, key + '\xff');
  std::optional<int> at = indexOf(s);
  noteRead(s.rc());
  return at;
}

// Looks for the whole name, where findSavedSpecimen takes its start. The SQL trims blanks and
// raises the case, so the name is bound as typed.
std::optional<int> Journal::savedSpecimenIndex(const std::string& name) {
  Stmt s(db_, read_sql::kSavedNameIndex);
  s.bind(1, name);
  std::optional<int> at = indexOf(s);
  noteRead(s.rc());
  return at;
}

// SQLite changes this number when another connection commits to the database, not for commits of
// this one. It has meaning only when compared with an earlier value from the same connection.
std::optional<long long> Journal::dataVersion() {
  Stmt s(db_, "PRAGMA data_version");
  return firstRow(s, [&] { return s.integer(0); });
}

// Gives one summary per specimen, by start time, including those with no result or Save yet.
std::vector<SpecimenSummary> Journal::specimens(const JournalFilter& f) {
  const std::string sql = read_sql::specimens(f);
  Stmt s(db_, sql.c_str());
  s.bind(1, f.since);
  if (!f.specimen.empty()) s.bind(2, f.specimen);
  return allRows(s, [&] {
    SpecimenSummary r;
    r.id = s.integer(0);
    r.at = s.text(1);
    r.name = s.text(2);
    r.note = s.text(3);
    r.positions = s.whole(4);
    r.state = specimenStateFrom(s.text(5));
    r.positionsStored = s.whole(6);
    // Results keep the modulus on the readings' common exponent; the summary is in A/m.
    std::optional<double> mantissa = s.optReal(7), exponent = s.optReal(18);
    // A mantissa of 2.5 with exponent -3 gives 0.0025. Without a result both are NULL and the
    // modulus stays unset.
    if (mantissa && exponent) r.modulus = *mantissa * std::pow(10.0, *exponent);
    for (int i = 0; i < 4; ++i) {
      r.dec[i] = s.optReal(8 + 2 * i);
      r.inc[i] = s.optReal(9 + 2 * i);
    }
    r.saveState = s.text(16);
    r.recordNumber = s.optWhole(17);
    return r;
  });
}

// Merges calibrations and holder corrections into one list by time. Both halves of the UNION must
// have the same columns in the same places, so fields one kind lacks are filled with NULL, 0 or
// ''. Column 1 tells the kinds apart and column 2 depends on it: a speed for a calibration, a
// holder type otherwise. At equal times calibrations come first, then the lower id.
std::vector<InstrumentEntry> Journal::instrumentHistory(const JournalFilter& f) {
  Stmt s(db_,
         "SELECT at, 1, speed, gain, phase, 0, NULL, NULL, NULL, NULL, NULL, NULL, accepted, "
         "reply, id FROM calibrations WHERE at >= ? "
         "UNION ALL SELECT at, 0, holder_type, NULL, NULL, pairs, pair1_a, pair1_b, pair2_a, "
         "pair2_b, pair3_a, pair3_b, accepted, '', id FROM holder_corrections WHERE at >= ? "
         "ORDER BY 1, 2 DESC, 15");
  // Each half of the UNION has its own date parameter, so the same limit is bound twice.
  s.bind(1, f.since).bind(2, f.since);
  return allRows(s, [&] {
    InstrumentEntry e;
    e.at = s.text(0);
    e.calibration = s.integer(1) != 0;
    if (e.calibration)
      e.speed = s.enumOf<RotationSpeed>(2);
    else
      e.holder = s.enumOf<HolderType>(2);
    e.gain = s.optReal(3);
    e.phase = s.optReal(4);
    int pairs = s.whole(5);
    // pairs tells how many pairs are filled, and the limit of 3 keeps the reads within the six
    // pair columns: i = 2 reads columns 10 and 11. A calibration has 0 pairs and adds none.
    for (int i = 0; i < pairs && i < 3; ++i)
      e.pairs.push_back({s.real(6 + 2 * i), s.real(7 + 2 * i)});
    e.accepted = s.integer(12) != 0;
    e.reply = s.text(13);
    return e;
  });
}

}  // namespace tarvo
