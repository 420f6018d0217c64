// The measurement journal: an SQLite database beside the configuration file that keeps what
// the .TK4 and .TXT files cannot: every reply at full precision, the calibration and holder
// values in force, and each Save's bytes and progress so a Save cut short can be finished
// or undone. docs/JOURNAL.md describes the tables. Nothing outside this folder speaks SQL.
//
// Every write is one transaction and answers false on failure; none throws. After a failure
// the journal stays failing (writes answer false at once) until retry() opens it again, so
// the program shows one "###" line and goes on without it. A write that finds another
// program holding the file's write lock is no failure: it waits in memory, in order, and
// goes in at the next idle() or before the next write once the lock is free.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/interpretation.h"
#include "instrument/holder.h"
#include "platform/clock.h"
#include "settings/instrument_config.h"
#include "step/saved_step.h"

struct sqlite3;

namespace tarvo {

// In the program's working folder, beside ZUZOR4.CFG.
inline constexpr const char* kJournalFileName = "TARVO.JNL";
// The folder lock (platform/folder_lock.h) that keeps a second program out of the folder.
inline constexpr const char* kFolderLockFileName = "TARVO.LCK";

std::string journalPathIn(const std::string& hostFolder);
std::string folderLockPathIn(const std::string& hostFolder);

// "2026-12-25T04:55:12.345Z" for seconds since 1970 UTC, to the millisecond.
std::string utcTimestamp(double utcSeconds);

// The schema's versions, oldest first: version N is the first N scripts applied.
const std::vector<std::string>& journalMigrations();

// 0 for none. A row whose insert waits for the lock is named by a negative id until it is
// written; the journal's writes take either.
using RowId = long long;

enum class JournalStatus { Ok, NotADatabase, NewerVersion, Locked, Failed };

struct JournalOptions {
  int busyTimeoutMs = 250;
  // How long flushWaiting() at the end of a run waits for another program's lock.
  int endWaitMs = 5000;
  // The migration steps; journalMigrations() when null. Tests give their own.
  const std::vector<std::string>* migrations = nullptr;
};

class Journal;

struct JournalOpen {
  JournalStatus status = JournalStatus::Failed;
  std::string message;               // names the file; empty when Ok
  std::unique_ptr<Journal> journal;  // set only when Ok
};

// ---- What the program hands in ------------------------------------------------------------

struct PortRecord {
  std::string port;        // "COM1"
  std::string devicePath;  // the resolved host device
  std::string byIdName;    // its /dev/serial/by-id name, empty when none
};

struct RunStart {
  std::string programVersion;
  std::string workingFolder;  // host path of the folder of ZUZOR4.CFG
  bool simulated = false;
  std::vector<PortRecord> ports;
};

struct RunFiles {
  std::string dataFolder;  // host paths
  std::string dataFile;
  std::string reportFile;
};

struct CalibrationEvent {
  RotationSpeed speed = RotationSpeed::High;
  std::string reply;
  std::optional<double> gain, phase;  // absent when the reply gave none
  bool accepted = false;
};

struct HolderCorrectionEvent {
  HolderType holderType = HolderType::Auto;
  std::vector<std::array<double, 2>> pairs;  // 1 for the standard holder, 3 for the automatic
  bool accepted = false;
};

struct EnteredAngle {
  std::string text;  // as typed or read from the geological file
  double value = 0;  // as the program holds it
};

struct SpecimenStart {
  std::string name, note;
  std::string inputWay;                       // "keyboard", "geological file"
  std::array<EnteredAngle, 6> angles;         // specimen 1, 2; foliation azimuth, dip; lineation
                                              // trend, plunge
  std::array<double, 4> orientationParams{};  // P1-P4 in force
  TectonicCorrection tectonicMode = TectonicCorrection::None;
  double volume = 0;
  HolderType holderType = HolderType::Auto;
  SpecimenShape shape = SpecimenShape::Cylinder;
  RotationSpeed speed = RotationSpeed::High;
  double gain = 0, phase = 0;  // in force
  std::array<double, 2> standardHolder{};
  std::array<std::array<double, 2>, 3> autoHolder{};
  int positions = 0;
};

enum class SpecimenState { Open, Saved, Killed, Abandoned };

struct ReadingEvent {
  RowId specimen = 0;
  int position = 0, repetition = 0;
  std::string reply;
  std::optional<int> range;
  std::optional<double> before1, before2;  // after phase and gain, before the holder
  std::optional<double> after1, after2;    // the holder's remanence subtracted, sign applied
  bool stored = false;
};

struct ResultEvent {
  RowId specimen = 0;
  double x = 0, y = 0, z = 0;
  double exponent = 0, modulus = 0, precision = 0, deviation = 0;
  // Declination, inclination: specimen, geographic, tilt-corrected, fully corrected.
  std::array<std::optional<double>, 4> dec, inc;
};

enum class SaveState { Begun, RecordWritten, ReportWritten, Done, Failed };

struct SaveBegin {
  RowId specimen = 0, result = 0;  // result 0 for none
  std::string dataPath, reportPath;
  int recordNumber = 0;
  std::string record, reportBlock;  // the exact bytes
  long long dataLengthBefore = 0, reportLengthBefore = 0;
};

// ---- Quality at the source ----

enum class TryVerdict { Used, Rejected };

// One try of a position: its stored pair and what became of it. A try is written used
// when stored and turned rejected when the position is measured again.
struct PositionTry {
  RowId specimen = 0, reading = 0;  // reading: the stored one, 0 for none
  int position = 0, tryNumber = 1;
  std::optional<double> m1, m2, exponent;
  std::optional<double> departure;  // degrees from the mean vector, once judged
  TryVerdict verdict = TryVerdict::Used;
  std::string why;  // why it was rejected; empty for a used try
};

// The specimen's checks at its result.
struct SpecimenCheck {
  RowId specimen = 0, result = 0;
  std::optional<double> holderRatio, noiseRatio;
  bool weak = false;
  std::string readingsVerdict;  // empty when the readings were within the limits
};

// A new calibration's or holder correction's value against the instrument's history.
struct DriftCheck {
  bool calibration = true;  // else a holder correction
  std::string quantity;     // "gain", "phase", "holder" (its largest pair's modulus)
  double value = 0;
  std::optional<double> median, spread;  // absent without history
  int history = 0;
  bool flagged = false;
  std::string line;
  std::string at;  // when read back
};

// The orientation of a specimen's last done Save, for the entry to compare with.
struct SavedEntry {
  std::string name, note;
  std::array<double, 6> angles{};
  std::array<double, 4> params{};
  TectonicCorrection tectonicMode = TectonicCorrection::None;
  double volume = 0;
};

struct StoredTry {
  RowId id = 0;
  PositionTry tried;
  std::string at;
};

// ---- What the program reads back -------------------------------------------------------

struct PendingSave {
  RowId id = 0, specimen = 0, result = 0, run = 0;
  std::string specimenName;
  SaveBegin bytes;
  SaveState state = SaveState::Begun;
  std::string begunAt;
};

struct StoredReading {
  RowId id = 0;
  ReadingEvent reading;
  std::string at;
};

struct OpenSpecimen {
  RowId id = 0, run = 0;
  std::string startedAt;
  SpecimenStart specimen;
  std::vector<StoredReading> readings;  // in the order taken
};

struct SpecimenSummary {
  RowId id = 0;
  std::string at, name, note;
  int positions = 0, positionsStored = 0;
  SpecimenState state = SpecimenState::Open;
  std::optional<double> modulus;                  // A/m, of the latest result
  std::array<std::optional<double>, 4> dec, inc;  // of the latest result
  std::string saveState;  // of the latest Save: "done", "failed", ...; empty when none
  std::optional<int> recordNumber;
  std::string instrument;  // read from a lab database: the instrument it came from
};

struct InstrumentEntry {
  std::string at;
  bool calibration = true;                    // else a holder correction
  RotationSpeed speed = RotationSpeed::High;  // of a calibration
  HolderType holder = HolderType::Auto;       // of a holder correction
  std::optional<double> gain, phase;
  std::vector<std::array<double, 2>> pairs;
  bool accepted = false;
  std::string reply;
  std::string instrument;  // read from a lab database: the instrument it came from
};

// A setting changed in the program, with the texts it had before and after.
struct SettingChange {
  RowId run = 0;
  std::string at, oldValue, newValue;
};

struct JournalFilter {
  std::string since;  // "YYYY-MM-DD" or a timestamp prefix; empty for all
  // A name, compared without regard to case (by savedSteps also without the blanks around
  // it, as specimenNameKey compares names); empty for all.
  std::string specimen;
};

const char* toText(SpecimenState s);
const char* toText(SaveState s);
const char* toText(TryVerdict v);

// ---- The lab copy: what a lab database receives of the journal (docs/LAB.md) ------------

enum class LabKind { Integer, Real, Text, Blob, Json };  // Json: an object of values, as text

struct LabColumn {
  std::string name;  // in the lab's table
  LabKind kind;
  std::string expr;  // what gives it in the journal, over the row `t`
};

// A journal table as the lab holds it: every row once, keyed by (instance, id), with the
// columns that never change after the insert; what changes comes as row_changes rows.
struct LabTable {
  std::string name;
  std::vector<LabColumn> columns;  // "instance" first, then "id"
};

// Every table the lab receives, in the order they are sent.
const std::vector<LabTable>& labTables();

struct LabRow {
  RowId id = 0;
  // One per column: the number in its shortest exact text, the text or the bytes; nullopt
  // for NULL.
  std::vector<std::optional<std::string>> values;
};

class Stmt;

class Journal {
 public:
  // Opens or creates the journal and brings its schema to the latest version. A file that is
  // not a journal, of a newer version, or that cannot be written, is left exactly as it is.
  static JournalOpen open(const std::string& hostPath, const Clock& clock,
                          JournalOptions options = {});
  // For reading only: never creates, migrates or writes the file.
  static JournalOpen openReadOnly(const std::string& hostPath, JournalOptions options = {});

  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& path() const { return path_; }
  int version() const;

  // False once a write failed, until retry() succeeds.
  bool healthy() const { return db_ != nullptr && !failing_; }
  const std::string& lastError() const { return lastError_; }
  // True once for each failure: the caller's cue to show its one "###" line.
  bool takeFailureNotice();
  // Opens the file again after a failure (at the next specimen); also writes the run again
  // when its start never reached the file.
  bool retry();
  void close();

  // ---- Writes: one transaction each ----
  bool startRun(const RunStart& run);
  bool setRunFiles(const RunFiles& files);
  bool endRun();
  // The run's row; 0 while it has not reached the file.
  RowId runId() const { return resolve(runId_); }

  bool addCalibration(const CalibrationEvent& e);
  bool addHolderCorrection(const HolderCorrectionEvent& e);
  bool addSettingChange(const std::string& name, const std::string& oldValue,
                        const std::string& newValue);
  bool addConfigSave(const std::string& bytes, bool ok);

  bool startSpecimen(const SpecimenStart& s, RowId& id);
  bool setSpecimenState(RowId specimen, SpecimenState state);
  // The operator chose another position set after the specimen's entry.
  bool setSpecimenPositions(RowId specimen, int positions);
  bool addReading(const ReadingEvent& r, RowId* id = nullptr);
  bool addResult(const ResultEvent& r, RowId& id);

  bool beginSave(const SaveBegin& s, RowId& id);
  // Begun -> RecordWritten -> ReportWritten -> Done, or Failed with why from any of them.
  // Done also marks the Save's specimen saved, in the same transaction: a specimen whose
  // Save is done is never found open.
  bool setSaveState(RowId save, SaveState state, const std::string& why = "");
  // Keeps a chosen fit; it supersedes the standing interpretation of the same specimen (any
  // case) and system, which is kept as it was. `at` and `supersededBy` are the journal's.
  bool addInterpretation(const Interpretation& i, RowId* id = nullptr);

  // Quality at the source.
  bool addPositionTry(const PositionTry& t, RowId* id = nullptr);
  // A try measured again: rejected, and why (with its departure when judged).
  bool rejectPositionTry(RowId tryId, const std::string& why, std::optional<double> departure);
  bool addSpecimenCheck(const SpecimenCheck& c);
  bool addDriftCheck(const DriftCheck& c);

  // ---- Writes waiting for another program's lock ----
  std::size_t writesWaiting() const { return queue_.size(); }
  // On the clock, since when the oldest of them waits; nullopt when none does.
  std::optional<double> waitingSince() const;
  // Work for a pass of an idle wait: writes waiting, or a checkpoint after a done Save.
  bool idleWorkDue() const { return !queue_.empty() || checkpointDue_; }
  // Tries the waiting writes without waiting for the lock, then, when none is left and a
  // Save was done since, copies the write-ahead log into TARVO.JNL so that the file alone
  // holds every done Save. Never blocks.
  void idle();
  // The run ends: waits up to endWaitMs for the lock; true when nothing is left waiting.
  bool flushWaiting();

  // ---- Reads ----
  std::vector<PendingSave> pendingSaves();
  // The last specimen still open that an earlier run left behind, with its readings.
  std::optional<OpenSpecimen> lastOpenSpecimen();
  // The data file run `run` wrote to (host path), and the highest record number a done Save
  // of any run put into it (0 for none); nullopt when the run named no data file.
  std::optional<std::pair<std::string, int>> dataFileOfRun(RowId run);
  // The newest change of setting `name` when no configuration save that succeeded came
  // after it: a value chosen in the program that ZUZOR4.CFG never got.
  std::optional<SettingChange> unsavedSettingChange(const std::string& name);
  std::vector<SpecimenSummary> specimens(const JournalFilter& filter);
  std::vector<InstrumentEntry> instrumentHistory(const JournalFilter& filter);
  // The steps whose Save was done, oldest first (by the time of the Save); the filter's
  // date applies to that time.
  std::vector<SavedStep> savedSteps(const JournalFilter& filter);
  // The same, handed over one at a time, so that a reader of them all holds one at a time;
  // false when the read came back short (readError() says why).
  bool forEachSavedStep(const JournalFilter& filter, const std::function<void(SavedStep&)>& take);
  // SQLite's count of the changes other connections committed to the file: the same number
  // means nothing was written since. nullopt when it cannot be read.
  std::optional<long long> dataVersion();
  // The saved specimens as a list in the order of each one's first done Save, read a page
  // at a time: how many there are; those from index `first` (from 0), at most `count`, each
  // with its steps in order; the index of the first whose name begins with `prefix`, and of
  // the one of that name (any case).
  int savedSpecimenCount();
  // The time of the newest done Save; empty when none.
  std::string lastSavedAt();
  std::vector<SpecimenSteps> savedSpecimens(int first, int count);
  std::optional<int> findSavedSpecimen(const std::string& prefix);
  std::optional<int> savedSpecimenIndex(const std::string& name);
  // Interpretations by the time they were made; only those standing unless `superseded`.
  // The filter's date applies to the time of the choice.
  std::vector<Interpretation> interpretations(const JournalFilter& filter, bool superseded);
  // Every reading of one specimen, in order (for the view and for checks).
  std::vector<StoredReading> readings(RowId specimen);
  // Every try of one specimen's positions, in order.
  std::vector<StoredTry> positionTries(RowId specimen);
  // The specimen's latest check; nullopt when none was made.
  std::optional<SpecimenCheck> specimenCheck(RowId specimen);
  // The latest check of every specimen whose latest check found it weak, by specimen.
  std::map<RowId, SpecimenCheck> weakSpecimenChecks();
  std::vector<DriftCheck> driftChecks(const JournalFilter& filter);
  // The last done Save of a specimen of this name (case and surrounding blanks aside).
  std::optional<SavedEntry> lastSavedEntry(const std::string& name);

  // ---- The lab copy ----
  // The identity this journal writes its rows under (instances.uuid); empty when none.
  std::string instanceId();
  // Up to `limit` rows of `table` after row `after`, by id.
  std::vector<LabRow> labRows(const LabTable& table, RowId after, int limit);
  // The last row of `table` that lab `lab` has acknowledged; 0 for none.
  RowId labAcknowledged(const std::string& lab, const std::string& table);
  // Records that lab `lab` holds every row of `table` up to `lastId`; never moves back.
  bool acknowledge(const std::string& lab, const std::string& table, RowId lastId);
  // Rows of every lab table that lab `lab` has not acknowledged.
  long long labBacklog(const std::string& lab);
  // Every lab that has acknowledged rows of this journal.
  std::vector<std::string> labsPushedTo();
  // The identities this file has written under in this place (the newest one's host and
  // path), and the one of the rows from before identities: what the lab names after this
  // instrument. The identities a copy inherited from its original are not.
  std::vector<std::string> instancesHere();

  // Why the last read that failed came back short; empty while every read went well. A read
  // never marks the journal failing.
  const std::string& readError() const { return readError_; }
  // A reader that stays (a follower) starts each new look afresh: an earlier short read,
  // say while another program held the file, says nothing of this one.
  void forgetReadError() { readError_.clear(); }

 private:
  Journal() = default;
  static JournalOpen openImpl(const std::string& hostPath, const Clock* clock,
                              JournalOptions options, bool readOnly);
  bool fail(const std::string& what);
  // A write: `body` runs inside its own transaction, now or, while another program holds
  // the lock, later; it must own everything it uses. `creates` names the row it inserts
  // (body sets made_), so later writes can refer to it before it is written.
  bool event(const char* what, std::function<bool()> body, RowId creates = 0);
  // One INSERT as an event of its own; the new row's id in *id (0 when it failed). `bind`
  // binds its parameters; one that looks rows up first returns false when it could not.
  // In statement.h.
  template <class Bind>
  bool insert(const char* what, const char* sql, Bind bind, RowId* id = nullptr);
  // Hands the caller the id of row `name`: the file's id once written, the waiting (negative)
  // one while it waits, 0 when the write failed.
  void settleId(RowId name, bool ok, RowId* id);
  enum class Outcome { Written, Locked, Failed };
  Outcome runWrite(const char* what, const std::function<bool()>& body, RowId creates);
  // The waiting writes in order until one finds the lock held; with the busy timeout when
  // `wait`, else without waiting at all.
  void flush(bool wait);
  // The file's id of a row named by a negative id; 0 while it is not written.
  RowId resolve(RowId id) const;
  std::string now() const;
  void noteRead(int sqliteCode);
  // Every row of `s`, each as `map` (called with no arguments, on the row `s` stands on)
  // makes it; a read that stops short leaves its reason in readError(). In statement.h.
  template <class Map>
  auto allRows(Stmt& s, Map map);
  // The first row of `s` as `map` makes it, or nothing when there is none.
  template <class Map>
  auto firstRow(Stmt& s, Map map);

  sqlite3* db_ = nullptr;
  std::string path_;
  const Clock* clock_ = nullptr;
  JournalOptions options_;
  bool readOnly_ = false;
  bool failing_ = false;
  bool noticePending_ = false;
  std::string lastError_;
  std::string readError_;
  RowId runId_ = 0;
  struct Waiting {
    const char* what;
    std::function<bool()> body;
    RowId creates;
    double since;
  };
  std::deque<Waiting> queue_;
  std::map<RowId, RowId> written_;  // negative ids of rows written since, to the file's ids
  RowId nextWaitingId_ = -1;
  RowId made_ = 0;  // the row the running write inserted
  bool checkpointDue_ = false;
  std::optional<RunStart> runStart_;
  std::optional<RunFiles> runFiles_;
};

}  // namespace tarvo
