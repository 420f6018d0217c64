/*
 * Drives the journal against real SQLite files in temporary folders, with a virtual clock in place
 * of real time, and checks what it wrote in two ways: through the journal's own reads and by SQL
 * over separate connections. Those separate connections also play the other program, holding
 * locks, planting a trigger or resetting states between two opens. A typical case opens the
 * journal, starts a run, then a specimen, and hands the ids it gets back to the readings, results
 * and Saves that follow. Dropping the journal and opening the same path again stands for the next
 * start of the program. Expected timestamps follow from the fixture's start time plus the clock's
 * advances, so moving an advance changes the expected texts.
 */
#include "journal/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/sqlite_scalar.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Binary mode and a whole-buffer copy keep CR LF and zero bytes, so two results can be compared
// byte for byte. A file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A database made by hand, outside the journal's code.
void makeDatabase(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // sqlite3_open creates a missing file but opens an existing one as it is, so the same helper can
  // also alter a journal that already has rows. A failed ASSERT here returns from the helper only;
  // the calling test runs on.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Gives a test a folder of its own, so no journal is seen by two tests. The clock moves only when
// a test advances it, which is what allows exact comparison of timestamps. The path is only a name
// until something opens it.
class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/journal-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = journalPathIn(dir_);
    clock_.setUtc(1798174512.345);  // 2026-12-25T04:55:12.345Z
  }
  // Runs after the test body, when its local Journal has already been destroyed and has let go of
  // the file.
  void TearDown() override { fs::remove_all(dir_); }

  // Returns null when the open failed, since the EXPECT only records the failure; callers that go
  // on to use the journal check the pointer or would dereference null. Written as openOk().reset()
  // it creates or migrates the file and closes it at once.
  std::unique_ptr<Journal> openOk(JournalOptions o = {}) {
    JournalOpen r = Journal::open(path_, clock_, o);
    EXPECT_EQ(r.status, JournalStatus::Ok) << r.message;
    return std::move(r.journal);
  }

  std::string dir_, path_;
  VirtualClock clock_;
};

TEST(UtcTimestamp, FormatsToTheMillisecond) {
  // The last time is 04:59:59.9996. Its fraction rounds to 1000 ms, which has to carry through
  // seconds, minutes and the hour to give 05:00:00.000. The third falls on a leap day.
  struct Case {
    double t;
    const char* text;
  } cases[] = {
      {0.0, "1970-01-01T00:00:00.000Z"},
      {1798174512.345, "2026-12-25T04:55:12.345Z"},
      {1709164800.5, "2024-02-29T00:00:00.500Z"},
      {1798174799.9996, "2026-12-25T05:00:00.000Z"},  // rounds into the next minute
  };
  for (const Case& c : cases) EXPECT_EQ(utcTimestamp(c.t), c.text) << c.t;
}

TEST_F(JournalTest, NewFileIsCreatedAtTheLatestVersionInWalMode) {
  auto j = openOk();
  ASSERT_TRUE(j);
  EXPECT_EQ(j->version(), static_cast<int>(journalMigrations().size()));
  EXPECT_TRUE(j->healthy());
  EXPECT_EQ(path_, dir_ + "/TARVO.JNL");
  // WAL mode is stored in the database file itself, so a fresh connection reports it without
  // setting anything.
  sqlite3* db = nullptr;
  sqlite3_open(path_.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// Files the journal must not take are left byte for byte as they were.
TEST_F(JournalTest, RefusesFilesThatAreNotItsOwnAndLeavesThemAlone) {
  // An empty sql selects the plain text. The foreign database never sets user_version, so it
  // stands at 0 like a new file: its tables alone must give it away. The newer and the negative
  // one do have a runs table, so there the version number decides.
  struct Case {
    const char* what;
    std::string sql;   // a hand-made database, or
    std::string text;  // a plain file
    JournalStatus expected;
  } cases[] = {
      {"text", "", "SPEC1 NRM 12.5 3.4\r\nnot a database at all, but quite long enough\r\n",
       JournalStatus::NotADatabase},
      {"newer", "CREATE TABLE runs (id INTEGER); PRAGMA user_version = 99;", "",
       JournalStatus::NewerVersion},
      {"foreign", "CREATE TABLE parts (id INTEGER, name TEXT); INSERT INTO parts VALUES (1, 'x');",
       "", JournalStatus::NotADatabase},
      {"negative version", "CREATE TABLE runs (id INTEGER); PRAGMA user_version = -7;", "",
       JournalStatus::NotADatabase},
  };
  for (const Case& c : cases) {
    // Without this the next hand-made database would be built on top of the previous case's file.
    fs::remove(path_);
    if (c.sql.empty())
      std::ofstream(path_, std::ios::binary) << c.text;
    else
      makeDatabase(path_, c.sql);
    std::string before = readAll(path_);
    JournalOpen r = Journal::open(path_, clock_);
    EXPECT_EQ(r.status, c.expected) << c.what << ": " << r.message;
    EXPECT_FALSE(r.journal) << c.what;
    EXPECT_NE(r.message.find(path_), std::string::npos) << c.what << ": " << r.message;
    // Comparing inside EXPECT_TRUE keeps a failure to the short message; EXPECT_EQ would print the
    // contents of both files.
    EXPECT_TRUE(readAll(path_) == before) << c.what << ": the file was changed";
    EXPECT_FALSE(fs::exists(path_ + "-wal")) << c.what;
    EXPECT_EQ(Journal::openReadOnly(path_).status, c.expected) << c.what;
  }
}

TEST_F(JournalTest, HeldByAnotherConnectionIsLocked) {
  openOk().reset();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // In WAL mode BEGIN EXCLUSIVE alone still lets others read. With the exclusive locking mode set
  // first, the connection shuts others out altogether, so even the first look at the file meets
  // the lock.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  JournalOptions quick;
  // With no busy timeout the open answers at once instead of trying again for the default 250 ms.
  quick.busyTimeoutMs = 0;
  JournalOpen r = Journal::open(path_, clock_, quick);
  EXPECT_EQ(r.status, JournalStatus::Locked) << r.message;
  EXPECT_NE(r.message.find(path_), std::string::npos);
  // The commit ends the transaction, but a connection in exclusive locking mode keeps its file
  // lock. Only the close below frees the file for the last open.
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(Journal::open(path_, clock_, quick).status, JournalStatus::Ok);
}

TEST_F(JournalTest, OlderVersionsAreMigratedStepByStep) {
  // An empty file is a database at version 0.
  std::ofstream(path_, std::ios::binary).flush();
  openOk().reset();
  // Taken from the list, so adding a migration script does not change what is expected here.
  const int latest = static_cast<int>(journalMigrations().size());
  EXPECT_EQ(scalar(path_, "PRAGMA user_version"), latest);
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM sqlite_master WHERE name = 'saves'"), 1);

  // A journal of the latest version with a run in it meets a program that knows one more.
  {
    auto j = openOk();
    ASSERT_TRUE(j->startRun({"TARVO ver. 1.7", dir_, false, {}}));
  }
  std::vector<std::string> broken = journalMigrations();
  // The first statement is valid and the second fails. The column added by the first must vanish
  // with it, which shows that a step's statements and its version number share one transaction.
  broken.push_back("ALTER TABLE runs ADD COLUMN operator TEXT; SELECT * FROM no_such_table;");
  JournalOptions o;
  // The options hold only a pointer, so the vector has to outlive their use.
  o.migrations = &broken;
  EXPECT_EQ(Journal::open(path_, clock_, o).status, JournalStatus::Failed);
  EXPECT_EQ(scalar(path_, "PRAGMA user_version"), latest) << "a failed step is undone whole";
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM pragma_table_info('runs') WHERE name = 'operator'"),
            0);

  std::vector<std::string> two = journalMigrations();
  two.push_back("ALTER TABLE runs ADD COLUMN operator TEXT;");
  o.migrations = &two;
  auto j = openOk(o);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->version(), latest + 1);
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM pragma_table_info('runs') WHERE name = 'operator'"),
            1);
  // The run written before the migration is still there: a step changes the schema around the
  // existing rows.
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM runs"), 1);
  j.reset();
  // The program of the latest version no longer takes it.
  EXPECT_EQ(Journal::open(path_, clock_).status, JournalStatus::NewerVersion);
}

// A specimen with every field set away from its default where that matters for the comparison. The
// float literals are widened to double, so 123.456f is held as about 123.4560013 and differs from
// the typed text "123.456". A journal that rounded values, or rebuilt them from the text, would
// not give the same double back.
SpecimenStart specimen() {
  SpecimenStart s;
  s.name = "SPEC1";
  s.note = "AF 20MT";
  s.inputWay = "keyboard";
  s.angles = {{{"123.456", 123.456f},
               {"-45.5", -45.5f},
               {"10", 10.0f},
               {"35.25", 35.25f},
               {"0", 0.0f},
               {"7.1", 7.1f}}};
  s.orientationParams = {5.6f, 0.0f, 6.0f, 1.0f};
  s.tectonicMode = TectonicCorrection::Full;
  s.volume = 10.8f;
  s.holderType = HolderType::Auto;
  s.shape = SpecimenShape::Cube;
  s.speed = RotationSpeed::Low;
  s.gain = 1.0375f;
  s.phase = -3.21f;
  s.standardHolder = {1.5e-7f, -2.25e-7f};
  s.autoHolder = {{{1e-6f, 2e-6f}, {3e-6f, 4e-6f}, {5e-6f, 6e-6f}}};
  s.positions = 3;
  return s;
}

TEST_F(JournalTest, EveryEventComesBackAtFullPrecision) {
  auto j = openOk();
  ASSERT_TRUE(j->startRun({"TARVO ver. 1.7", dir_, true, {{"COM1", "/dev/ttyUSB0", "usb-X"}}}));
  ASSERT_TRUE(j->setRunFiles({dir_, dir_ + "/A.TK4", dir_ + "/A.TXT"}));
  ASSERT_TRUE(j->addCalibration({RotationSpeed::High, "G 1234 * 0.123", 1.0375f, -3.21f, true}));
  ASSERT_TRUE(
      j->addCalibration({RotationSpeed::Low, "# no standard", std::nullopt, std::nullopt, false}));
  ASSERT_TRUE(j->addHolderCorrection(
      {HolderType::Auto, {{1e-6f, 2e-6f}, {3e-6f, 4e-6f}, {5e-6f, 6e-6f}}, true}));
  ASSERT_TRUE(j->addSettingChange("volume", "10.8", "11"));
  // The length is given because a plain C string would end at the inner zero. The visible part is
  // 4 + 2 + 1 + 6 = 13 bytes; the fourteenth is the literal's own closing zero.
  std::string config("12.5\r\n\0binary", 14);
  ASSERT_TRUE(j->addConfigSave(config, true));

  RowId sp = 0;
  ASSERT_TRUE(j->startSpecimen(specimen(), sp));
  ReadingEvent r1{sp, 1, 1, "G+12345+67890*1 ...", 3, 0.123456789f, -1.5f, 0.1f, -1.6f, true};
  // A reply without values: its range and components are absent, which has to come back as absent
  // and not as 0.
  ReadingEvent r2{
      sp, 2, 1, "#", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
  // The clock starts at 12.345 s. The first reading is therefore stamped 13.845 and the second, a
  // quarter of a second later, 14.095, which is also the time of the Save because nothing advances
  // the clock in between.
  clock_.advance(1.5);
  ASSERT_TRUE(j->addReading(r1));
  clock_.advance(0.25);
  ASSERT_TRUE(j->addReading(r2));
  ResultEvent res{sp, 1.25f, -2.5f, 3.75f, -4, 4.677f, 12.3f, 0.5f, {}, {}};
  res.dec = {123.456, 5.6f, std::nullopt, std::nullopt};
  res.inc = {-12.25, 45.0, std::nullopt, std::nullopt};
  RowId result = 0;
  ASSERT_TRUE(j->addResult(res, result));

  std::string record(80, 'R');
  record += "\r\n";
  // A zero byte inside the record, and the 0x1A ending the report block, show that both are kept
  // as bytes and not cut as text. The record is 80 + 2 = 82 bytes long, so the length of 492 given
  // below is six records, the place where record 7 starts.
  record[17] = '\0';
  SaveBegin b{sp, result, dir_ + "/A.TK4", dir_ + "/A.TXT", 7, record, "block\r\n\x1a", 492, 1234};
  RowId save = 0;
  ASSERT_TRUE(j->beginSave(b, save));
  ASSERT_TRUE(j->setSaveState(save, SaveState::RecordWritten));

  // What recovery gets from a Save that did not end.
  std::vector<PendingSave> pending = j->pendingSaves();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].state, SaveState::RecordWritten);
  EXPECT_EQ(pending[0].specimenName, "SPEC1");
  EXPECT_EQ(pending[0].bytes.record, record);
  EXPECT_EQ(pending[0].bytes.reportBlock, "block\r\n\x1a");
  EXPECT_EQ(pending[0].bytes.recordNumber, 7);
  EXPECT_EQ(pending[0].bytes.dataLengthBefore, 492);
  EXPECT_EQ(pending[0].bytes.reportLengthBefore, 1234);
  EXPECT_EQ(pending[0].bytes.dataPath, dir_ + "/A.TK4");
  EXPECT_EQ(pending[0].result, result);
  EXPECT_EQ(pending[0].begunAt, "2026-12-25T04:55:14.095Z");

  // A later run finds the specimen open, with its readings in order.
  RowId firstRun = j->runId();
  // Closed without endRun() and with the Save half way, as a program that was cut short leaves it.
  j.reset();
  j = openOk();
  // A new run has to be started first: only a specimen left by an earlier run is offered for
  // resuming.
  ASSERT_TRUE(j->startRun({"TARVO ver. 1.7", dir_, false, {}}));
  std::optional<OpenSpecimen> open = j->lastOpenSpecimen();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->id, sp);
  EXPECT_EQ(open->run, firstRun);
  const SpecimenStart& s = open->specimen;
  SpecimenStart e = specimen();
  EXPECT_EQ(s.name, e.name);
  EXPECT_EQ(s.note, e.note);
  EXPECT_EQ(s.inputWay, "keyboard");
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s.angles[i].text, e.angles[i].text);
    EXPECT_EQ(s.angles[i].value, e.angles[i].value);
  }
  EXPECT_EQ(s.angles[0].value, static_cast<double>(123.456f));
  EXPECT_EQ(s.orientationParams[0], static_cast<double>(5.6f));
  EXPECT_EQ(s.orientationParams, e.orientationParams);
  EXPECT_EQ(s.volume, static_cast<double>(10.8f));
  EXPECT_EQ(s.gain, e.gain);
  EXPECT_EQ(s.phase, e.phase);
  EXPECT_EQ(s.standardHolder, e.standardHolder);
  EXPECT_EQ(s.autoHolder, e.autoHolder);
  EXPECT_EQ(s.tectonicMode, TectonicCorrection::Full);
  EXPECT_EQ(s.shape, SpecimenShape::Cube);
  EXPECT_EQ(s.speed, RotationSpeed::Low);
  EXPECT_EQ(s.positions, 3);
  ASSERT_EQ(open->readings.size(), 2u);
  const ReadingEvent& g1 = open->readings[0].reading;
  EXPECT_EQ(open->readings[0].at, "2026-12-25T04:55:13.845Z");
  EXPECT_EQ(g1.reply, r1.reply);
  EXPECT_EQ(g1.range, 3);
  EXPECT_EQ(g1.before1, static_cast<double>(0.123456789f));
  EXPECT_EQ(g1.before2, -1.5);
  EXPECT_EQ(g1.after1, static_cast<double>(0.1f));
  EXPECT_TRUE(g1.stored);
  const ReadingEvent& g2 = open->readings[1].reading;
  EXPECT_EQ(g2.position, 2);
  EXPECT_FALSE(g2.range);
  EXPECT_FALSE(g2.after1);
  EXPECT_FALSE(g2.stored);

  // The view's reads.
  std::vector<SpecimenSummary> list = j->specimens({});
  ASSERT_EQ(list.size(), 1u);
  // Modulus and exponent are stored apart, 4.677 and -4, and the summary joins them to 4.677e-4.
  // The comparison is exact, so the read has to arrive at the very same double.
  EXPECT_EQ(list[0].modulus, static_cast<double>(4.677f) * std::pow(10.0, -4));  // in A/m
  EXPECT_EQ(list[0].dec[0], 123.456);
  EXPECT_EQ(list[0].dec[1], static_cast<double>(5.6f));
  EXPECT_FALSE(list[0].dec[2]);
  // Two readings were written, but only the first was marked stored.
  EXPECT_EQ(list[0].positionsStored, 1);
  EXPECT_EQ(list[0].saveState, "record_written");
  EXPECT_EQ(list[0].recordNumber, 7);
  std::vector<InstrumentEntry> history = j->instrumentHistory({});
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].gain, static_cast<double>(1.0375f));
  EXPECT_EQ(history[0].reply, "G 1234 * 0.123");
  // Fails in both wrong cases: when the second entry is not a calibration, and when it is one but
  // carries a gain.
  EXPECT_FALSE(history[1].calibration ? history[1].gain.has_value() : true);
  EXPECT_FALSE(history[2].calibration);
  ASSERT_EQ(history[2].pairs.size(), 3u);
  EXPECT_EQ(history[2].pairs[2][1], static_cast<double>(6e-6f));
  // length() counts the bytes of a blob but stops at the first zero of a text. Stored as text the
  // content would count 6, so 14 also proves the column type used for the bytes.
  EXPECT_EQ(scalar(path_, "SELECT length(content) FROM config_saves"), 14);
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM setting_changes WHERE old_value = '10.8'"), 1);
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM run_ports WHERE by_id_name = 'usb-X'"), 1);
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM runs WHERE data_file LIKE '%A.TK4'"), 1);

  // Ending both: nothing is pending or open any more.
  ASSERT_TRUE(j->setSaveState(save, SaveState::Done));
  ASSERT_TRUE(j->setSpecimenState(sp, SpecimenState::Abandoned));
  ASSERT_TRUE(j->endRun());
  EXPECT_TRUE(j->pendingSaves().empty());
  EXPECT_FALSE(j->lastOpenSpecimen());
  // The Save was begun in run 1 and ended in run 2. Its end belongs to the run that finished it,
  // while the time of the earlier step stays.
  EXPECT_EQ(scalar(path_,
                   "SELECT count(*) FROM saves WHERE ended_at IS NOT NULL AND "
                   "record_written_at IS NOT NULL AND ended_run_id = 2"),
            1);
  // Only the second run was ended; the first keeps its missing end as the mark of having been cut
  // short.
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM runs WHERE ended_at IS NOT NULL"), 1);
}

TEST_F(JournalTest, SavedResultsAreTheDoneSavesWithWhatTheyWereMeasuredUnder) {
  auto j = openOk();
  ASSERT_TRUE(j->startRun({"TARVO ver. 1.7", dir_, true, {{"COM1", "/dev/ttyUSB0", "usb-X"}}}));
  // Saves a result of a new specimen of that name and note; the Save ends in `end`.
  auto step = [&](const char* name, const char* note, double x, SaveState end, int record) {
    SpecimenStart sp = specimen();
    sp.name = name;
    sp.note = note;
    RowId id = 0, result = 0, save = 0;
    EXPECT_TRUE(j->startSpecimen(sp, id));
    // A result full of nines that the Save does not name. If a read joined results by specimen
    // instead of by the Save's result, these values or a doubled step would show up.
    ResultEvent stale{id, 9, 9, 9, -4, 9, 9, 9, {}, {}};
    EXPECT_TRUE(j->addResult(stale, result));  // withdrawn by the next position
    ResultEvent res{id, x, -2.5f, 1.0 / 3.0, -5, 4.677f, 12.3f, 0.5f, {}, {}};
    res.dec = {123.456, 5.6f, 7.0, std::nullopt};
    res.inc = {-12.25, 45.0, -1.0 / 7.0, std::nullopt};
    EXPECT_TRUE(j->addResult(res, result));
    // Puts the Saves a minute apart: A1 at 04:56:12, B1 at 04:57:12, a1 at 04:58:12 and C1 at
    // 04:59:12. The order of the steps and the date filter below both rest on these times.
    clock_.advance(60);
    EXPECT_TRUE(
        j->beginSave({id, result, dir_ + "/A.TK4", dir_ + "/A.TXT", record, "r", "b", 0, 0}, save));
    EXPECT_TRUE(j->setSaveState(save, end, end == SaveState::Failed ? "disk full" : ""));
  };
  step("A1", "NRM", 1.0 / 3.0, SaveState::Done, 1);
  step("B1", "NRM", 2, SaveState::Failed, 2);
  step("a1", "AF20", 0.1, SaveState::Done, 2);
  step("C1", "NRM", 3, SaveState::RecordWritten, 3);  // still pending: not saved yet

  std::vector<SavedStep> all = j->savedSteps({});
  ASSERT_EQ(all.size(), 2u);
  const SavedStep& r = all[0];
  EXPECT_EQ(r.name, "A1");
  EXPECT_EQ(r.note, "NRM");
  EXPECT_EQ(r.treatment.kind, Treatment::None);
  EXPECT_EQ(r.mantissa[0], 1.0 / 3.0);  // as held, not as printed in the record
  EXPECT_EQ(r.mantissa[2], 1.0 / 3.0);
  EXPECT_EQ(r.exponent, -5);
  EXPECT_EQ(r.precision, static_cast<double>(12.3f));
  EXPECT_EQ(r.inc[2], -1.0 / 7.0);
  EXPECT_FALSE(r.dec[3]);
  EXPECT_EQ(r.anglesTyped[0], "123.456");
  EXPECT_EQ(r.params, specimen().orientationParams);
  EXPECT_EQ(r.volume, static_cast<double>(10.8f));
  EXPECT_EQ(r.record, 1);
  EXPECT_EQ(r.dataFile, dir_ + "/A.TK4");
  EXPECT_EQ(r.programVersion, "TARVO ver. 1.7");
  EXPECT_TRUE(r.simulated);
  EXPECT_EQ(r.ports, std::vector<std::string>{"COM1"});
  // The step names the run's ports; their devices' by-id names stay with the run.
  EXPECT_EQ(scalar(path_,
                   "SELECT count(*) FROM run_ports WHERE run_id = 1 AND by_id_name = "
                   "'usb-X'"),
            1);
  EXPECT_EQ(r.savedAt, "2026-12-25T04:56:12.345Z");
  EXPECT_EQ(all[1].note, "AF20");
  EXPECT_EQ(all[1].record, 2);

  EXPECT_EQ(j->savedSteps({"", "A1"}).size(), 2u);     // without regard to case
  EXPECT_EQ(j->savedSteps({"", " a1  "}).size(), 2u);  // nor to blanks around it
  // A timestamp prefix works as a lower bound: of the two done Saves, 04:56:12 lies before it and
  // 04:58:12 after.
  EXPECT_EQ(j->savedSteps({"2026-12-25T04:57", ""}).size(), 1u);
  EXPECT_TRUE(j->savedSteps({"", "B1"}).empty());

  // The saved list: one entry per name (any case), in the order of its first done Save.
  step("D1", "NRM", 4, SaveState::Done, 4);
  // The leading blank and the lower case still make this the second step of D1, and the list goes
  // on showing the name as first saved.
  step(" d1", "AF5", 4, SaveState::Done, 5);
  ASSERT_EQ(j->savedSpecimenCount(), 2);
  std::vector<SpecimenSteps> list = j->savedSpecimens(0, 10);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "A1");
  EXPECT_EQ(list[0].steps.size(), 2u);
  EXPECT_EQ(list[1].name, "D1");
  EXPECT_EQ(list[1].steps.size(), 2u);
  // A page that reaches past the end is simply shorter.
  ASSERT_EQ(j->savedSpecimens(1, 5).size(), 1u);
  EXPECT_EQ(j->savedSpecimens(1, 5)[0].name, "D1");
  EXPECT_EQ(j->findSavedSpecimen("d"), 1);
  EXPECT_EQ(j->findSavedSpecimen("A1"), 0);
  // B1 exists as a specimen, but its Save failed, so it never entered the list.
  EXPECT_FALSE(j->findSavedSpecimen("B"));
  EXPECT_EQ(j->savedSpecimenIndex("a1"), 0);
  EXPECT_TRUE(j->readError().empty());
  // When the last connection closes, SQLite folds the write-ahead log into the database and
  // deletes it. Removing the one file further down is then enough to start anew.
  j.reset();

  // A journal from before the list gets it from its done Saves when migrated.
  std::vector<std::string> first = {journalMigrations()[0]};
  JournalOptions older;
  older.migrations = &first;
  fs::remove(path_);
  // The lambda refers to the variable j, not to one journal, so the steps below go into this
  // version 1 file.
  j = openOk(older);
  ASSERT_TRUE(j->startRun({"TARVO ver. 1.7", dir_, true, {}}));
  step("E1", "NRM", 1, SaveState::Done, 1);
  step("F1", "NRM", 1, SaveState::Done, 2);
  step("e1", "AF5", 1, SaveState::Done, 3);
  j.reset();
  j = openOk();
  ASSERT_EQ(j->savedSpecimenCount(), 2);
  EXPECT_EQ(j->savedSpecimens(0, 2)[1].name, "F1");
  EXPECT_EQ(j->savedSpecimens(0, 2)[0].steps.size(), 2u);
}

TEST_F(JournalTest, FailedWritesAnswerFalseOnceNoticedAndRetryResumes) {
  auto j = openOk();
  ASSERT_TRUE(j->startRun({"TARVO ver. 1.7", dir_, false, {}}));
  // A reading of a specimen that does not exist breaks a constraint.
  EXPECT_FALSE(j->addReading({424242, 1, 1, "G", 1, 0.0, 0.0, 0.0, 0.0, true}));
  EXPECT_FALSE(j->healthy());
  EXPECT_NE(j->lastError().find(path_), std::string::npos);
  EXPECT_TRUE(j->takeFailureNotice());
  EXPECT_FALSE(j->takeFailureNotice()) << "one ### line per failure";
  RowId sp = 0;
  EXPECT_FALSE(j->startSpecimen(specimen(), sp)) << "failing until retried";
  EXPECT_EQ(sp, 0);
  // Writes turned away while the journal is already failing are not new failures and give no
  // further notice.
  EXPECT_FALSE(j->takeFailureNotice());

  ASSERT_TRUE(j->retry());
  EXPECT_TRUE(j->startSpecimen(specimen(), sp));
  EXPECT_NE(sp, 0);

  // A closed handle: every write says so, none throws.
  j->close();
  EXPECT_FALSE(j->addCalibration({RotationSpeed::High, "x", 1.0, 0.0, true}));
  EXPECT_FALSE(j->setSaveState(1, SaveState::Done));
  EXPECT_TRUE(j->takeFailureNotice());
  // Reads on a closed journal come back empty instead of failing hard.
  EXPECT_TRUE(j->pendingSaves().empty());
  ASSERT_TRUE(j->retry());
  EXPECT_TRUE(j->addCalibration({RotationSpeed::High, "x", 1.0, 0.0, true}));
  // One row, although two calibrations were handed in: the one refused while the handle was closed
  // is not made up for by retry().
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM calibrations"), 1);
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM readings"), 0);
}

TEST_F(JournalTest, RunWrittenOnRetryWhenItsStartNeverReachedTheFile) {
  auto j = openOk();
  j->close();
  EXPECT_FALSE(j->startRun({"TARVO ver. 1.7", dir_, false, {}}));
  // Both calls answer false, yet what they were given is remembered. The retry below writes the
  // run together with its files, which is why the data file is found in the row.
  EXPECT_FALSE(j->setRunFiles({dir_, "A.TK4", "A.TXT"}));
  ASSERT_TRUE(j->retry());
  EXPECT_NE(j->runId(), 0);
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM runs WHERE data_file = 'A.TK4'"), 1);
}

// Sets or clears the immutable flag, which even root cannot write through; false where the
// file system has no such flag.
bool setImmutable(const std::string& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // Changes this one bit and writes the others back as they were read.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    // Setting the flag also needs a privilege, so for an ordinary user this fails and the test
    // that needs it is skipped.
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

TEST_F(JournalTest, FileThatCannotBeWrittenIsRefusedAndLeftAsItIs) {
  openOk().reset();
  std::string before = readAll(path_);
  if (!setImmutable(path_, true)) GTEST_SKIP() << "no immutable flag on this file system";
  JournalOpen r = Journal::open(path_, clock_);
  EXPECT_EQ(r.status, JournalStatus::Failed) << r.message;
  EXPECT_FALSE(r.journal);
  EXPECT_NE(r.message.find(path_ + " cannot be written"), std::string::npos) << r.message;
  // The view still reads it.
  EXPECT_EQ(Journal::openReadOnly(path_).status, JournalStatus::Ok);
  // Has to happen before TearDown, as an immutable file cannot be deleted. An ASSERT that failed
  // above would skip it; the checks there are EXPECTs.
  setImmutable(path_, false);
  EXPECT_TRUE(readAll(path_) == before);
}

// A Save's "done" and its specimen's "saved" are one fact: a kill cannot fall between them,
// a write refused refuses both, and a journal an older program left with the specimen open
// is mended and never offers it for resume.
TEST_F(JournalTest, SpecimenOfADoneSaveIsSavedInTheSameWrite) {
  RowId sp = 0, refused = 0;
  {
    auto j = openOk();
    ASSERT_TRUE(j->startRun({"TARVO ver. 1.7", dir_, false, {}}));
    RowId save = 0;
    ASSERT_TRUE(j->startSpecimen(specimen(), sp));
    ASSERT_TRUE(j->beginSave({sp, 0, "A.TK4", "A.TXT", 1, "r", "b", 0, 0}, save));
    // No setSpecimenState() follows: the Save's end alone has to close the specimen.
    ASSERT_TRUE(j->setSaveState(save, SaveState::Done));
    EXPECT_EQ(scalar(path_,
                     "SELECT count(*) FROM specimens WHERE state = 'saved' AND "
                     "ended_run_id = 1 AND ended_at IS NOT NULL"),
              1);

    // Added through another connection while the journal is open. It aborts only an update that
    // turns a specimen saved, so the Save's earlier states still go through, and at Done the
    // refused half has to take the Save's own update back with it.
    makeDatabase(path_,
                 "CREATE TRIGGER no_saved BEFORE UPDATE OF state ON specimens "
                 "WHEN NEW.state = 'saved' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    RowId other = 0;
    ASSERT_TRUE(j->startSpecimen(specimen(), refused));
    ASSERT_TRUE(j->beginSave({refused, 0, "A.TK4", "A.TXT", 2, "r", "b", 82, 9}, other));
    ASSERT_TRUE(j->setSaveState(other, SaveState::ReportWritten));
    EXPECT_FALSE(j->setSaveState(other, SaveState::Done));
    EXPECT_EQ(scalar(path_, "SELECT count(*) FROM saves WHERE state = 'report_written'"), 1)
        << "left for the next start to finish";
  }
  makeDatabase(path_,
               "DROP TRIGGER no_saved; UPDATE specimens SET state = 'open', ended_at = NULL, "
               "ended_run_id = NULL;");  // as the kill between the two writes left it
  auto j = openOk();
  ASSERT_TRUE(j->startRun({"TARVO ver. 1.7", dir_, false, {}}));
  std::optional<OpenSpecimen> open = j->lastOpenSpecimen();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->id, refused) << "only the one whose Save is not done";
  // The mended specimen is credited to run 1, whose Save ended it, and not to the run that found
  // it open.
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM specimens WHERE state = 'saved' AND id = " +
                              std::to_string(sp) + " AND ended_run_id = 1"),
            1);
}

// Another program (a backup, a reader that writes) holds the write lock: the writes wait in
// memory, in order, refer to each other's rows, and go in once the lock is free.
TEST_F(JournalTest, WritesMeetingAnotherProgramsLockWaitAndGoInInOrder) {
  JournalOptions quick;
  // A write that meets the lock goes to the queue at once instead of waiting out the timeout.
  quick.busyTimeoutMs = 0;
  auto j = openOk(quick);
  ASSERT_TRUE(j->startRun({"TARVO ver. 1.7", dir_, false, {}}));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // Takes the write lock only; in WAL mode others can go on reading.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  double lockedAt = clock_.now();
  RowId sp = 0, result = 0, save = 0;
  // From here on the ids handed back are negative placeholders, and the writes below refer to rows
  // that are not in the file yet.
  ASSERT_TRUE(j->startSpecimen(specimen(), sp));
  ASSERT_TRUE(j->setSpecimenPositions(sp, 6));
  clock_.advance(2);
  ASSERT_TRUE(j->addReading({sp, 1, 1, "G+1", 2, 0.5, 0.25, 0.5, 0.25, true}));
  ASSERT_TRUE(j->addResult({sp, 1, 2, 3, -4, 4, 1, 0, {}, {}}, result));
  ASSERT_TRUE(j->beginSave({sp, result, "A.TK4", "A.TXT", 1, "r", "b", 0, 0}, save));
  ASSERT_TRUE(j->setSaveState(save, SaveState::Done));
  EXPECT_TRUE(j->healthy());
  EXPECT_FALSE(j->takeFailureNotice());
  // One for each call since the lock was taken: specimen, positions, reading, result, Save and its
  // Done.
  EXPECT_EQ(j->writesWaiting(), 6u);
  EXPECT_EQ(j->waitingSince(), lockedAt);
  EXPECT_TRUE(j->idleWorkDue());
  j->idle();
  EXPECT_EQ(j->writesWaiting(), 6u) << "still locked";
  EXPECT_FALSE(j->lastOpenSpecimen()) << "reads go on meanwhile";

  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  clock_.advance(3);
  j->idle();
  EXPECT_EQ(j->writesWaiting(), 0u);
  EXPECT_FALSE(j->waitingSince());
  EXPECT_FALSE(j->idleWorkDue()) << "and the done Save is checkpointed";
  // The joins follow the ids from Save to result, specimen and reading. A placeholder that was not
  // replaced by the row's real id would break one of them and give 0.
  EXPECT_EQ(scalar(path_,
                   "SELECT count(*) FROM saves v JOIN results t ON t.id = v.result_id JOIN "
                   "specimens p ON p.id = v.specimen_id AND p.id = t.specimen_id JOIN readings r "
                   "ON r.specimen_id = p.id WHERE v.state = 'done' AND p.state = 'saved' AND "
                   "p.positions = 6"),
            1);
  // Each as it happened, not as it was written.
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM readings WHERE at = '2026-12-25T04:55:14.345Z'"),
            1);
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM specimens WHERE at = '2026-12-25T04:55:12.345Z'"),
            1);

  // A write that fails while others wait fails the journal, as any other failure does.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(j->addCalibration({RotationSpeed::High, "x", 1.0, 0.0, true}));
  // Answers true because it is only queued; the constraint it breaks shows when idle() runs it.
  ASSERT_TRUE(j->addReading({424242, 1, 1, "G", 1, 0.0, 0.0, 0.0, 0.0, true}));
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  j->idle();
  EXPECT_FALSE(j->healthy());
  EXPECT_TRUE(j->takeFailureNotice());
  // The failed write does not stay in the queue to be tried again. The calibration ahead of it had
  // its own transaction and is kept.
  EXPECT_EQ(j->writesWaiting(), 0u);
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM calibrations"), 1);
}

TEST_F(JournalTest, ReadOnlyOpenNeverCreatesOrWrites) {
  // A missing file is a failure for a reader, which must not create one to have something to read.
  EXPECT_EQ(Journal::openReadOnly(path_).status, JournalStatus::Failed);
  EXPECT_FALSE(fs::exists(path_));
  openOk().reset();
  JournalOpen r = Journal::openReadOnly(path_);
  ASSERT_EQ(r.status, JournalStatus::Ok) << r.message;
  EXPECT_FALSE(r.journal->startRun({"x", dir_, false, {}}));
  EXPECT_EQ(scalar(path_, "SELECT count(*) FROM runs"), 0);
}

}  // namespace
}  // namespace tarvo
