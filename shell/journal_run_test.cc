// The program as it runs, with its journal: what a run leaves in TARVO.JNL, a journal file
// that cannot be used, a second program in the folder, and a journal that stops being
// writable in the middle of a measurement.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "dialogue/termination.h"
#include "journal/journal.h"
#include "output/data_record.h"
#include "platform/folder_lock.h"
#include "reduce/vector_reduction.h"
#include "shell/program.h"
#include "tests/scenario.h"

namespace tarvo {
namespace {

// Reads the journal with plain SQL, as another program would.
class JournalFile {
 public:
  // Opened read-only, so the check neither creates a journal that the run did not leave nor
  // changes one. A failed open is reported without ending the test, as a constructor cannot use
  // the ASSERT macros.
  explicit JournalFile(const std::string& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  }
  ~JournalFile() { sqlite3_close(db_); }
  // Each row of `sql`, its columns as text ("NULL" for none).
  std::vector<std::vector<std::string>> rows(const std::string& sql) const {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
    // A statement that failed to prepare leaves s null, and the caller gets no rows.
    while (s && sqlite3_step(s) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        // SQLite returns a null pointer for a NULL column but an empty string for empty text, so
        // the two stay apart in the result. The text is copied at once because the next step
        // invalidates the pointer.
        const unsigned char* t = sqlite3_column_text(s, i);
        row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
      }
      out.push_back(row);
    }
    sqlite3_finalize(s);
    return out;
  }
  // Gives the first column of the first row as a double, without the rounding that a trip through
  // text can bring, so tests can compare it exactly with a widened float. No row, or SQL that
  // fails, gives -1e300; a NULL column reads as 0.
  double number(const std::string& sql) const {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    double v = s && sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_double(s, 0) : -1e300;
    sqlite3_finalize(s);
    return v;
  }

 private:
  sqlite3* db_ = nullptr;
};

struct JournalRunTest : Scenario {
  void press(int key) { pressWhenReady(key); }

  // Start-up into SITE in the current folder, by hand, and the menu's first cycle.
  void startIntoSite() {
    writeStandardConfiguration();
    terminal.when("--> Switch ON the Spinner Magnetometer", " ");
    answer("--> Enter Path of the Data file (drive:\\dir1\\dir2\\...) ", "");
    answer("--> Enter name of data output file (max.8 chars) ", "SITE");
    terminal.when("--> Select way how to input data", std::vector<Key>{functionKey(2)});
    terminal.when("*** Text File", " ");
    waitForMenu();
  }
  void waitForMenu() {
    terminal.whenCondition(
        [](const ScreenModel& s) {
          return s.rowText(1).find("High speed", 51) != std::string::npos;
        },
        {});
  }
  // One specimen from F1 to its Save; `before` is the name the entry offers.
  void measureAndSave(const std::string& before, const std::string& name, const std::string& angles,
                      const std::string& foliation,
                      const std::function<void()>& afterPosition2 = {}) {
    press(1);
    answer("Specimen name (max.10 chars) : " + before + " ", name);
    // The first entry of a run has no note to offer: NRM is typed, then kept.
    std::string note = before.empty() ? "" : "NRM";
    reply("Demagnet. note (max.8 chars) : " + note + " ? ", before.empty() ? "NRM\r" : "\r");
    reply("Azimuth of Dip, Dip  : ", angles + "\r");
    reply("FOLIATION: Azimuth of Strike, Dip  : ", foliation + "\r");
    reply("Any changes [Y/N or <CR>] ?", "N");
    for (int k : {1, 2, 3, 4, 8}) {
      press(k);
      if (k == 2 && afterPosition2) afterPosition2();
    }
    waitForMenu();
  }
  void exitProgram() {
    press(10);
    reply("    --> Confirm Exit [Y/N] ? ", "y");
  }
  int runTheProgram() {
    int status = -1;
    RunOutcome r = run([&] { status = runProgram(st, {}, &refusal); });
    EXPECT_EQ(r.end, RunEnd::Returned) << r.screen;
    EXPECT_TRUE(terminal.scriptDone()) << r.screen;
    return status;
  }
  std::string journalPath() const { return hostPath(kJournalFileName); }
  std::string refusal;  // what runProgram leaves for the terminal
};

// The record rebuilt from nothing but the journal: the specimen as entered and its stored
// readings replayed through the reduction. Equal bytes mean the journal holds the readings
// to the full precision the record was computed from.
std::string recordFromJournal(const JournalFile& file, Journal& journal, RowId specimen,
                              MagnetizationResult& result) {
  std::string id = std::to_string(specimen);
  auto row = file.rows(
      "SELECT name, note, angle1, angle2, foliation_azimuth, foliation_dip, lineation_trend, "
      "lineation_plunge, p1, p2, p3, p4 FROM specimens WHERE id = " +
      id)[0];
  SpecimenInfo info;
  info.name = row[0];
  info.demagNote = row[1];
  // The pointers follow the column order of the SELECT: row[2] to row[7] go to the six angles, and
  // row[8] to row[11] to P1-P4. A column added before them shifts both.
  float* angles[6] = {&info.specimenAngle1, &info.specimenAngle2, &info.foliationAzimuth,
                      &info.foliationDip,   &info.lineationTrend, &info.lineationPlunge};
  for (int i = 0; i < 6; ++i) *angles[i] = std::stof(row[2 + i]);
  std::array<float, 4> p{};
  for (int i = 0; i < 4; ++i) p[i] = std::stof(row[8 + i]);

  PositionReadings readings;
  result = MagnetizationResult{};
  for (const StoredReading& r : journal.readings(specimen)) {
    // Readings not marked as stored did not enter the result, so the replay leaves them out. A
    // stored one must carry both mantissas and a range, since all three are dereferenced below.
    if (!r.reading.stored) continue;
    NormalisedPair n = normaliseMantissas(static_cast<float>(*r.reading.after1),
                                          static_cast<float>(*r.reading.after2), *r.reading.range);
    // Holder, shape and position set are fixed here, so the replay is meant for runs with a manual
    // holder, cylinder specimens and four positions.
    storeReading(readings, result, r.reading.position, n.m1, n.m2, n.e, false, HolderType::Manual,
                 SpecimenShape::Cylinder, ManualPositionSet::FourPositions);
  }
  return buildDataRecord(info, result, readings.E, p);
}

TEST_F(JournalRunTest, TwoSavedSpecimensAreFoundWithEveryReadingAndTheCalibrationInForce) {
  startIntoSite();
  press(5);
  reply(" Save new values [Y/N] ?", "Y");
  waitForMenu();
  measureAndSave("", "A1", "123.456,45.5", "200.5,30.25");
  measureAndSave("A1", "B2", "10,20", "0,0");
  exitProgram();
  EXPECT_EQ(runTheProgram(), 0);

  std::string data = readFile("SITE.TK4");
  ASSERT_EQ(data.size(), 2u * kDataRecordSize);
  JournalOpen opened = Journal::openReadOnly(journalPath());
  ASSERT_EQ(opened.status, JournalStatus::Ok) << opened.message;
  Journal& journal = *opened.journal;
  JournalFile file(journalPath());

  auto run = file.rows(
      "SELECT program_version, working_folder, simulated, data_file, report_file, "
      "ended_at IS NOT NULL FROM runs");
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0][0], kProgramVersionLine);
  EXPECT_EQ(run[0][1], dir.string());
  EXPECT_EQ(run[0][3], hostPath("SITE.TK4"));
  EXPECT_EQ(run[0][4], hostPath("SITE.TXT"));
  EXPECT_EQ(run[0][5], "1");

  auto calibrations = file.rows("SELECT gain, phase, accepted FROM calibrations");
  ASSERT_EQ(calibrations.size(), 1u);
  EXPECT_EQ(calibrations[0][2], "1");
  // The calibration's constants, then the exit's.
  EXPECT_EQ(file.number("SELECT count(*) FROM config_saves WHERE ok = 1"), 2);

  std::vector<SpecimenSummary> specimens = journal.specimens({});
  ASSERT_EQ(specimens.size(), 2u);
  EXPECT_EQ(specimens[0].name, "A1");
  EXPECT_EQ(specimens[1].name, "B2");
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(specimens[i].name);
    RowId id = specimens[i].id;
    // The calibration in force for the specimen is the one just made, as the settings file
    // keeps it (to six figures).
    std::string where = " FROM specimens WHERE id = " + std::to_string(id);
    EXPECT_EQ(file.number("SELECT gain" + where),
              static_cast<double>(st.settings().config().gainHigh));
    EXPECT_EQ(file.number("SELECT phase" + where),
              static_cast<double>(st.settings().config().phaseHigh));
    EXPECT_NEAR(file.number("SELECT gain" + where), file.number("SELECT gain FROM calibrations"),
                1e-4);
    EXPECT_NEAR(file.number("SELECT phase" + where), file.number("SELECT phase FROM calibrations"),
                1e-3);
    std::vector<StoredReading> readings = journal.readings(id);
    ASSERT_EQ(readings.size(), 4u);
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(readings[k - 1].reading.position, k);
      EXPECT_EQ(readings[k - 1].reading.repetition, 1);
      EXPECT_TRUE(readings[k - 1].reading.stored);
      EXPECT_FALSE(readings[k - 1].reading.reply.empty());
    }
    MagnetizationResult rebuilt;
    EXPECT_EQ(recordFromJournal(file, journal, id, rebuilt),
              data.substr(i * kDataRecordSize, kDataRecordSize));
    // And the result logged is the record's before rounding, to the last bit.
    std::string latest =
        " FROM results WHERE specimen_id = " + std::to_string(id) + " ORDER BY id DESC LIMIT 1";
    EXPECT_EQ(file.number("SELECT x" + latest), static_cast<double>(rebuilt.X));
    EXPECT_EQ(file.number("SELECT y" + latest), static_cast<double>(rebuilt.Y));
    EXPECT_EQ(file.number("SELECT z" + latest), static_cast<double>(rebuilt.Z));
    EXPECT_EQ(file.number("SELECT modulus" + latest), static_cast<double>(rebuilt.modulus));
  }
  // The angles as typed, not rounded: the record can only hold whole degrees.
  auto angles = file.rows(
      "SELECT angle1_text, angle1, angle2_text, foliation_azimuth_text, foliation_dip FROM "
      "specimens WHERE name = 'A1'");
  ASSERT_EQ(angles.size(), 1u);
  EXPECT_EQ(angles[0][0], "123.456");
  EXPECT_EQ(file.number("SELECT angle1 FROM specimens WHERE name = 'A1'"),
            static_cast<double>(123.456f));
  EXPECT_EQ(angles[0][2], "45.5");
  EXPECT_EQ(angles[0][3], "200.5");
  EXPECT_EQ(std::stod(angles[0][4]), 30.25);
}

// TARVO's own limits are read at start-up: a bad value is named with its file and the
// default used, the file left as it is; a new journal says it holds no calibration yet.
TEST_F(JournalRunTest, QualityLimitsAndTheCalibrationsAgeAreToldOnTheTitleScreen) {
  const std::string limits = "max_departure = abc\nauto_remeasure = 1\n";
  writeFile("TARVO.QCF", limits);
  std::string title;
  snapshot("--> Switch ON the Spinner Magnetometer", &title);
  startIntoSite();
  exitProgram();
  EXPECT_EQ(runTheProgram(), 0);
  EXPECT_NE(title.find("\n### TARVO.QCF line 1: max_departure = \"abc\" is not a number; 5 used"),
            std::string::npos)
      << title;
  EXPECT_NE(title.find("\n*** No calibration in the journal yet"), std::string::npos) << title;
  EXPECT_TRUE(st.settings().quality().autoRemeasure);
  EXPECT_EQ(st.settings().quality().maxDepartureDeg, 5);
  EXPECT_EQ(readFile("TARVO.QCF"), limits);
}

TEST_F(JournalRunTest, SettingChangesAndAKilledSpecimenAreRecorded) {
  startIntoSite();
  press(4);
  answer(" Enter specimen volume [ccm] ", "8.5");
  // Waits for the menu without sending a key, so the F1 that follows is not pressed while the
  // volume change is still being handled.
  terminal.when(" --> Check the set parameters", std::vector<Key>{});
  press(1);
  answer("Specimen name (max.10 chars) :  ", "K1");
  reply("Demagnet. note (max.8 chars) :  ? ", "NRM\r");
  reply("Azimuth of Dip, Dip  : ", "10,20\r");
  reply("FOLIATION: Azimuth of Strike, Dip  : ", "\r");
  reply("Any changes [Y/N or <CR>] ?", "N");
  // This second F1 measures position 1. F10 during a specimen asks whether to kill it, where from
  // the menu it asks whether to exit.
  press(1);
  press(10);
  reply("    --> Confirm Kill [Y/N] ? ", "Y");
  terminal.when(" --> Check the set parameters", std::vector<Key>{});
  exitProgram();
  EXPECT_EQ(runTheProgram(), 0);

  JournalFile file(journalPath());
  auto changes = file.rows("SELECT name, old_value, new_value FROM setting_changes");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], (std::vector<std::string>{"specimen volume", "10.8", "8.5"}));
  auto specimens = file.rows("SELECT name, state, volume, foliation_azimuth_text FROM specimens");
  ASSERT_EQ(specimens.size(), 1u);
  // The specimen carries the new volume, and the foliation left blank is stored as empty text, not
  // as NULL.
  EXPECT_EQ(specimens[0], (std::vector<std::string>{"K1", "killed", "8.5", ""}));
  // Killing the specimen keeps the reading already taken.
  EXPECT_EQ(file.number("SELECT count(*) FROM readings"), 1);
}

TEST_F(JournalRunTest, JournalThatIsNoDatabaseIsLeftAsItIsAndTheProgramRunsWithoutIt) {
  const std::string notADatabase = "TARVO.JNL kept by hand\r\nnot a database\r\n";
  writeFile(kJournalFileName, notADatabase);
  std::string notice;
  snapshot("### ", &notice);
  reply("--> The program runs without its journal; press any key to continue ", " ");
  terminal.when("--> Switch ON the Spinner Magnetometer", " ");
  // The "!" leads to the menu without the questions for a file name and an input way, so neither
  // is scripted.
  answer("--> Enter Path of the Data file (drive:\\dir1\\dir2\\...) ", "!");
  terminal.when(" --> Check the set parameters", std::vector<Key>{functionKey(10)});
  reply("    --> Confirm Exit [Y/N] ? ", "y");
  writeStandardConfiguration();
  EXPECT_EQ(runTheProgram(), 0);
  EXPECT_NE(notice.find("### " + journalPath()), std::string::npos) << notice;
  EXPECT_EQ(readFile(kJournalFileName), notADatabase);
  // A -wal file is SQLite's write-ahead log; one beside the journal would mean that the text file
  // had been taken into use as a database.
  EXPECT_FALSE(fileExists(std::string(kJournalFileName) + "-wal"));
}

TEST_F(JournalRunTest, SecondProgramInTheFolderIsToldItIsInUseAndEnds) {
  FolderLock first;
  ASSERT_EQ(first.acquire(folderLockPathIn(dir.string())), FolderLock::Status::Held);
  writeStandardConfiguration();
  EXPECT_EQ(runTheProgram(), kRefusedStartStatus);
  EXPECT_TRUE(screenShows("### The instrument of this folder is in use by process " +
                          std::to_string(getpid())))
      << screenDump();
  // The screen goes when the terminal is restored; the reason stays.
  EXPECT_EQ(refusal,
            "The instrument of this folder is in use by process " + std::to_string(getpid()));
  EXPECT_FALSE(screenShows("Switch ON"));  // it ended before its title screen
  EXPECT_FALSE(fileExists(kJournalFileName));
  EXPECT_TRUE(instrument.receivedBytes().empty());
}

// A lock file that cannot be taken must not turn the guard off: the program would run
// beside a second one. It says why and ends before anything else, as a refused start.
TEST_F(JournalRunTest, FolderThatCannotBeLockedIsNotRunIn) {
  writeStandardConfiguration();
  writeFile("OTHER.TXT", "someone else's file\n");
  std::filesystem::create_symlink(hostPath("OTHER.TXT"), hostPath(kFolderLockFileName));
  EXPECT_EQ(runTheProgram(), kRefusedStartStatus);
  const std::string lock = folderLockPathIn(dir.string());
  EXPECT_EQ(refusal, lock +
                         " is a symbolic link, not a lock file; TARVO does not run in a "
                         "folder it cannot lock");
  EXPECT_TRUE(screenShows("### TARVO does not run in a folder it cannot lock")) << screenDump();
  EXPECT_FALSE(screenShows("Switch ON"));
  EXPECT_FALSE(fileExists(kJournalFileName));
  EXPECT_TRUE(instrument.receivedBytes().empty());
  EXPECT_EQ(readFile("OTHER.TXT"), "someone else's file\n");
}

TEST_F(JournalRunTest, JournalFailingMidMeasurementIsSaidOnceAndTheSpecimenStillSaved) {
  startIntoSite();
  std::string notice;
  measureAndSave("", "A1", "10,20", "0,0", [&] {
    // The journal goes from under the program while position 2 is measured.
    terminal.whenCondition(
        [this](const ScreenModel&) {
          if (!instrument.measuring() || instrument.position() != 2 ||
              st.journaling().journal() == nullptr)
            return false;
          st.journaling().journal()->close();
          return true;
        },
        {});
    snapshot("### Journal not written", &notice);
  });
  measureAndSave("A1", "B2", "30,40", "0,0");
  exitProgram();
  EXPECT_EQ(runTheProgram(), 0);

  EXPECT_FALSE(notice.empty());
  EXPECT_EQ(terminal.bells() >= 1, true);
  std::string data = readFile("SITE.TK4");
  ASSERT_EQ(data.size(), 2u * kDataRecordSize);
  EXPECT_EQ(data.substr(0, 2), "A1");
  EXPECT_EQ(readFile("SITE.TXT").empty(), false);

  // Tried again at the next specimen: the second is in the journal whole.
  JournalOpen opened = Journal::openReadOnly(journalPath());
  ASSERT_EQ(opened.status, JournalStatus::Ok) << opened.message;
  std::vector<SpecimenSummary> specimens = opened.journal->specimens({});
  ASSERT_EQ(specimens.size(), 2u);
  EXPECT_EQ(opened.journal->readings(specimens[0].id).size(), 1u);  // taken before it failed
  EXPECT_EQ(opened.journal->readings(specimens[1].id).size(), 4u);
}

// A backup or another reader takes the journal's write lock for 3 s over F8: the Save is not
// held up, its entries wait, the operator is told while they do, and they go in, in order,
// once the lock is free.
TEST_F(JournalRunTest, SaveUnderAnotherProgramsWriteLockIsJournaledWhenTheLockFrees) {
  startIntoSite();
  sqlite3* other = nullptr;
  double lockedAt = 0;
  std::string locked, releasedAt;
  measureAndSave("", "A1", "10,20", "0,0", [&] {
    terminal.whenCondition(
        [&](const ScreenModel&) {
          EXPECT_EQ(sqlite3_open(journalPath().c_str(), &other), SQLITE_OK);
          EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
          lockedAt = clock.now();
          return true;
        },
        {});
  });
  // Back at the menu with the lock still held: the Save did not wait for it.
  snapshot("### Journal locked", &locked);
  terminal.whenCondition(
      [&](const ScreenModel&) {
        if (clock.now() < lockedAt + 3) return false;
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        releasedAt = utcTimestamp(clock.utcSeconds());
        return true;
      },
      {});
  std::string written;
  terminal.whenCondition(
      [&](const ScreenModel& s) {
        if (s.rowText(23).find("Journal locked") != std::string::npos) return false;
        written = s.dump();
        return true;
      },
      {});
  exitProgram();
  EXPECT_EQ(runTheProgram(), 0);
  sqlite3_close(other);

  EXPECT_NE(locked.find("### Journal locked"), std::string::npos) << locked;
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(written.find("### Journal not written"), std::string::npos) << written;
  ASSERT_EQ(readFile("SITE.TK4").size(), kDataRecordSize);
  JournalFile file(journalPath());
  EXPECT_EQ(file.rows("SELECT p.name, p.state, v.state, v.record_number FROM saves v JOIN "
                      "specimens p ON p.id = v.specimen_id JOIN results t ON t.id = v.result_id "
                      "AND t.specimen_id = p.id"),
            (std::vector<std::vector<std::string>>{{"A1", "saved", "done", "1"}}));
  EXPECT_EQ(file.number("SELECT count(*) FROM readings r JOIN specimens p ON p.id = "
                        "r.specimen_id WHERE p.name = 'A1'"),
            4);
  // In the order they happened, each at its own time.
  EXPECT_EQ(file.rows("SELECT group_concat(position) FROM (SELECT position FROM readings "
                      "ORDER BY id)"),
            (std::vector<std::vector<std::string>>{{"1,2,3,4"}}));
  EXPECT_EQ(file.number("SELECT count(*) FROM readings r, results t, saves v WHERE r.at <= t.at "
                        "AND t.at <= v.at AND v.ended_at < '" +
                        releasedAt + "'"),
            4);
  EXPECT_EQ(file.number("SELECT count(*) FROM runs WHERE ended_at IS NOT NULL"), 1);
}

// Soon after each Save, TARVO.JNL alone holds it: a crash, a lost TARVO.JNL-wal or a copy of
// the one file keeps every Save.
TEST_F(JournalRunTest, JournalFileAloneHoldsEachSaveOnceTheMenuIsIdle) {
  // The done Saves in a copy of TARVO.JNL without its -wal, taken while the program runs.
  auto savesInTheFileAlone = [this] {
    std::filesystem::copy_file(journalPath(), hostPath("COPY.JNL"),
                               std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    std::string uri = "file:" + hostPath("COPY.JNL") + "?immutable=1";
    long long n = -1;
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM saves WHERE state = 'done'", -1, &s,
                             nullptr) == SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
  };
  startIntoSite();
  measureAndSave("", "A1", "10,20", "0,0");
  long long afterFirst = -1;
  // Looked at while the menu waits; a program that never copies its log in waits for ever.
  terminal.whenCondition(
      [&](const ScreenModel&) { return (afterFirst = savesInTheFileAlone()) == 1; }, {});
  measureAndSave("A1", "B2", "30,40", "0,0");
  long long afterSecond = -1;
  terminal.whenCondition(
      [&](const ScreenModel&) { return (afterSecond = savesInTheFileAlone()) == 2; }, {});
  exitProgram();
  EXPECT_EQ(runTheProgram(), 0);
  EXPECT_EQ(afterFirst, 1);
  EXPECT_EQ(afterSecond, 2);
}

}  // namespace
}  // namespace tarvo
