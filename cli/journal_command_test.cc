/*
 * Calls runJournalCommand in process on a journal in a temporary folder and checks the status and
 * both streams, in many places to the character. The fixture makes a new folder for each test, and
 * fill() writes the same records through the Journal interface under a virtual clock, which makes
 * the times in the expected text exact. Other tests store control sequences, rename a table
 * through SQLite or put plain text in the journal's place. A test that writes to the journal
 * closes it before run() opens the file again.
 */
#include "cli/journal_command.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "journal/journal.h"
#include "tests/terminal_safe.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// The two streams are kept apart, so a test can require that a refusal leaves standard output
// empty.
struct Outcome {
  int status;
  std::string out, err;
};

class JournalCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/journal-cli-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // Removes the folder with its contents, so the journal and SQLite's files beside it go too,
  // whatever state the test left them in.
  void TearDown() override { fs::remove_all(dir_); }

  // Each call has fresh streams and opens the journal in dir_ anew, as separate invocations of the
  // command would.
  Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = runJournalCommand(args, dir_, out, err);
    return {status, out.str(), err.str()};
  }

  // Two specimens, one saved and one left after a position, a calibration at each speed and
  // a holder correction, a day apart.
  void fill() {
    VirtualClock clock;
    // The time moves only by advance(). The calibration falls on 04:55:12.345, the holder
    // correction 60 s later, and the first specimen 60 s after that, at 04:57:12.345.
    clock.setUtc(1798174512.345);  // 2026-12-25T04:55:12.345Z
    JournalOpen r = Journal::open(journalPathIn(dir_), clock);
    ASSERT_EQ(r.status, JournalStatus::Ok) << r.message;
    Journal& j = *r.journal;
    ASSERT_TRUE(j.startRun({"TARVO ver. 1.7", dir_, true, {}}));
    // The gain is a float literal, which the CSV shows widened as 1.037500023841858; the later
    // calibration passes the double 1.0411 and gets 1.0411 back.
    ASSERT_TRUE(j.addCalibration({RotationSpeed::High, "G+0123+4567*2", 1.0375f, -3.25f, true}));
    clock.advance(60);
    // Not accepted, and a holder correction has no gain or phase, so its table row shows "no" and
    // two dashes.
    ASSERT_TRUE(j.addHolderCorrection(
        {HolderType::Auto, {{1e-6f, 2e-6f}, {3e-6f, 4e-6f}, {-5e-6f, 6e-6f}}, false}));
    clock.advance(60);
    SpecimenStart a;
    a.name = "KV12A";
    // A comma and quotes in one note, so that the CSV has to both quote the field and double the
    // quotes inside it.
    a.note = "10,\"AF\"";
    a.positions = 3;
    RowId sa = 0;
    ASSERT_TRUE(j.startSpecimen(a, sa));
    // The clock moves after each reading, which puts them at 12.345, 13.845 and 15.345 seconds and
    // leaves it at 16.845, the seconds at which KV13 starts a day later. The values grow with p:
    // the third reading has 1.5 and -0.375.
    for (int p = 1; p <= 3; ++p, clock.advance(1.5))
      ASSERT_TRUE(j.addReading(
          {sa, p, 1, "G+1*" + std::to_string(p), 2, 0.5, 0.25, 0.5f * p, -0.125 * p, true}));
    // The -4 is the power of ten for the figures around it: 4.677 becomes the modulus 4.6770E-04
    // in the listing.
    ResultEvent res{sa, 1.25f, -2.5f, 3.75f, -4, 4.677f, 12.3f, 0.5f, {}, {}};
    // Two of the four systems are left unknown, which gives the empty tilt and full fields in the
    // CSV.
    res.dec = {123.456, 5.6f, std::nullopt, std::nullopt};
    res.inc = {-12.25, 45.0, std::nullopt, std::nullopt};
    RowId result = 0;
    ASSERT_TRUE(j.addResult(res, result));
    RowId save = 0;
    // The ids chain the records: specimen, then result, then save. The 3 returns as the record
    // number in "done #3".
    ASSERT_TRUE(j.beginSave({sa, result, "A.TK4", "A.TXT", 3, "R", "B", 164, 900}, save));
    ASSERT_TRUE(j.setSaveState(save, SaveState::Done));
    ASSERT_TRUE(j.setSpecimenState(sa, SpecimenState::Saved));
    // One day in seconds. It puts the next calibration and KV13 on 2026-12-26, so that a --since
    // date can separate them from the rest.
    clock.advance(86400);
    ASSERT_TRUE(j.addCalibration({RotationSpeed::Low, "G+0124+4560*2", 1.0411, -3.5, true}));
    SpecimenStart b;
    b.name = "KV13";
    b.positions = 6;
    RowId sb = 0;
    // One reading out of six and no result or save: the row reads open, 1/6 and dashes.
    ASSERT_TRUE(j.startSpecimen(b, sb));
    ASSERT_TRUE(j.addReading({sb, 1, 1, "G+2", 2, 0.5, 0.25, 0.5, 0.25, true}));
  }

  std::string dir_;
};

TEST_F(JournalCommandTest, ListsSpecimensAsTableAndCsv) {
  fill();
  Outcome t = run({});
  EXPECT_EQ(t.status, 0) << t.err;
  // -12.25 shows as -12.2: it is an exact tie in binary and goes to the even digit. 123.456 rounds
  // up to 123.5.
  EXPECT_EQ(t.out,
            "When (UTC)               Name       Note     State     Pos       Modulus    Dec    "
            "Inc GeoDec GeoInc Save\n"
            "2026-12-25T04:57:12.345Z KV12A      10,\"AF\"  saved     3/3    4.6770E-04  123.5  "
            "-12.2    5.6   45.0 done #3\n"
            "2026-12-26T04:57:16.845Z KV13                open      1/6             -      -      "
            "-      -      - -\n");
  Outcome c = run({"--csv"});
  EXPECT_EQ(c.status, 0) << c.err;
  // KV13 has no modulus, directions, save or record number, which makes eleven empty fields in a
  // row after its "6,1".
  EXPECT_EQ(
      c.out,
      "at,name,note,state,positions,stored,modulus,dec_specimen,inc_specimen,dec_geographic,"
      "inc_geographic,dec_tilt,inc_tilt,dec_full,inc_full,save,record\r\n"
      "2026-12-25T04:57:12.345Z,KV12A,\"10,\"\"AF\"\"\",saved,3,3,0.00046770000457763676,123.456,-"
      "12.25,5.599999904632568,45,,,,,done,3\r\n"
      "2026-12-26T04:57:16.845Z,KV13,,open,6,1,,,,,,,,,,,\r\n");
}

TEST_F(JournalCommandTest, FiltersAndTheInstrumentHistory) {
  fill();
  // The name is given in lower case and still finds KV12A. Naming a specimen is also what adds its
  // readings under the row.
  Outcome s = run({"--specimen", "kv12a"});
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out,
            "When (UTC)               Name       Note     State     Pos       Modulus    Dec    "
            "Inc GeoDec GeoInc Save\n"
            "2026-12-25T04:57:12.345Z KV12A      10,\"AF\"  saved     3/3    4.6770E-04  123.5  "
            "-12.2    5.6   45.0 done #3\n"
            "    2026-12-25T04:57:12.345Z pos 1 rep 1 stored 5.000000E-01  -1.250000E-01 G+1*1\n"
            "    2026-12-25T04:57:13.845Z pos 2 rep 1 stored 1.000000E+00  -2.500000E-01 G+1*2\n"
            "    2026-12-25T04:57:15.345Z pos 3 rep 1 stored 1.500000E+00  -3.750000E-01 G+1*3\n");
  // The CSV lists the same readings: each row the specimen's fields, then the reading's.
  Outcome sc = run({"--specimen", "kv12a", "--csv"});
  EXPECT_EQ(sc.status, 0) << sc.err;
  // The specimen's seventeen fields, which begin each of its four rows. The comma at the end is
  // the separator before the reading's fields, so six more commas make the seven empty ones of the
  // first row.
  const std::string kv12a =
      "2026-12-25T04:57:12.345Z,KV12A,\"10,\"\"AF\"\"\",saved,3,3,0.00046770000457763676,123.456,"
      "-12.25,5.599999904632568,45,,,,,done,3,";
  EXPECT_EQ(sc.out,
            "at,name,note,state,positions,stored,modulus,dec_specimen,inc_specimen,dec_geographic,"
            "inc_geographic,dec_tilt,inc_tilt,dec_full,inc_full,save,record,reading_at,position,"
            "repetition,reading_stored,after_1,after_2,reply\r\n" +
                kv12a + ",,,,,,\r\n" + kv12a +
                "2026-12-25T04:57:12.345Z,1,1,yes,0.5,-0.125,G+1*1\r\n" + kv12a +
                "2026-12-25T04:57:13.845Z,2,1,yes,1,-0.25,G+1*2\r\n" + kv12a +
                "2026-12-25T04:57:15.345Z,3,1,yes,1.5,-0.375,G+1*3\r\n");
  // The value joined with "=", where other calls give it as a separate word. KV12A began on the
  // 25th and drops out.
  Outcome since = run({"--since=2026-12-26", "--csv"});
  EXPECT_EQ(since.status, 0) << since.err;
  EXPECT_EQ(since.out,
            "at,name,note,state,positions,stored,modulus,dec_specimen,inc_specimen,dec_geographic,"
            "inc_geographic,dec_tilt,inc_tilt,dec_full,inc_full,save,record\r\n"
            "2026-12-26T04:57:16.845Z,KV13,,open,6,1,,,,,,,,,,,\r\n");
  // Both kinds of entry in one time order, the holder correction between the two calibrations.
  Outcome cal = run({"--calibrations"});
  EXPECT_EQ(cal.status, 0) << cal.err;
  EXPECT_EQ(
      cal.out,
      "When (UTC)               Event       Speed/holder          Gain     Phase Accepted Values\n"
      "2026-12-25T04:55:12.345Z calibration high              1.037500    -3.250 yes      "
      "G+0123+4567*2\n"
      "2026-12-25T04:56:12.345Z holder      automatic                -         - no       "
      "1.0000E-06 2.0000E-06 3.0000E-06 4.0000E-06 -5.0000E-06 6.0000E-06\n"
      "2026-12-26T04:57:16.845Z calibration low               1.041100    -3.500 yes      "
      "G+0124+4560*2\n");
  // The date is that of the first entries, and they are still listed: --since includes its own
  // day.
  Outcome calCsv = run({"--calibrations", "--csv", "--since", "2026-12-25"});
  EXPECT_EQ(calCsv.status, 0) << calCsv.err;
  // A calibration leaves the holder and the six pair fields empty; the holder correction leaves
  // speed, gain, phase and reply empty. The pairs were given as floats, so 1e-6f reads
  // 9.999999974752427e-07.
  EXPECT_EQ(
      calCsv.out,
      "at,event,speed,holder,gain,phase,pair1_a,pair1_b,pair2_a,pair2_b,pair3_a,pair3_b,accepted,"
      "reply\r\n"
      "2026-12-25T04:55:12.345Z,calibration,high,,1.037500023841858,-3.25,,,,,,,yes,G+0123+4567*"
      "2\r\n"
      "2026-12-25T04:56:12.345Z,holder "
      "correction,,automatic,,,9.999999974752427e-07,1.9999999949504854e-06,3.000000106112566e-06,"
      "3.999999989900971e-06,-4.999999873689376e-06,6.000000212225132e-06,no,\r\n"
      "2026-12-26T04:57:16.845Z,calibration,low,,1.0411,-3.5,,,,,,,yes,G+0124+4560*2\r\n");
}

TEST_F(JournalCommandTest, StatusTellsFindingsFromBadUsage) {
  // Nothing has been written to the folder yet, so this is the case of a missing journal.
  Outcome none = run({});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no journal"), std::string::npos) << none.err;
  EXPECT_FALSE(fs::exists(journalPathIn(dir_))) << "the view never creates a journal";

  // There is still no journal here: help has to be answered before one is looked for.
  Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, journalUsageText());
  EXPECT_EQ(help.err, "");

  fill();
  // Sound arguments that match nothing give 1, for specimens and for calibrations alike, which a
  // script can tell from the 2 of a refusal.
  EXPECT_EQ(run({"--specimen", "NOSUCH"}).status, 1);
  EXPECT_EQ(run({"--since", "2027-01-01", "--calibrations"}).status, 1);

  // Refused for different reasons: an unknown option, a missing value, a bad date, a value where
  // none belongs, a stray word, a pair that does not go together. 2026-02-29 has the right form,
  // but 2026 is not a leap year.
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"},
      {"--since"},
      {"--since", "2026-13-01"},
      {"--since", "yesterday"},
      {"--since", "2026-02-29"},
      {"--specimen"},
      {"--csv=yes"},
      {"list"},
      {"--calibrations", "--specimen", "X"},
  };
  for (const auto& args : bad) {
    Outcome r = run(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << args[0];
  }

  // A file under the journal's name that is no journal: 2, and it stays as it was.
  fs::remove(journalPathIn(dir_));
  // SQLite keeps its write-ahead files under these names. They go as well, so that nothing of the
  // old database lies beside the plain text file; removing a file that does not exist is no error
  // here.
  fs::remove(journalPathIn(dir_) + "-wal");
  fs::remove(journalPathIn(dir_) + "-shm");
  std::ofstream(journalPathIn(dir_)) << "KV12A 1.0 2.0 3.0\n";
  Outcome notJournal = run({});
  EXPECT_EQ(notJournal.status, 2);
  EXPECT_NE(notJournal.err.find("not a journal"), std::string::npos) << notJournal.err;
  std::ifstream in(journalPathIn(dir_));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "KV12A 1.0 2.0 3.0");
}

// A read of the labs pushed to that fails is a failed listing, not "never pushed".
TEST_F(JournalCommandTest, FailedReadOfTheLabsPushedToIsSaid) {
  fill();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(journalPathIn(dir_).c_str(), &db), SQLITE_OK);
  // The result is kept and asserted after the close, because a failing ASSERT returns at once and
  // would leave the database open.
  const int rc =
      sqlite3_exec(db, "ALTER TABLE lab_acks RENAME TO lab_acks_gone", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK);
  Outcome r = run({});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(": read: no such table: lab_acks"), std::string::npos) << r.err;
}

// What the instrument sent and what was typed is stored as it came, but every form of the
// listing prints it escaped: a reply that retitles the window, clears it and makes the
// terminal answer into its own input, an OSC 52 clipboard write, an 8-bit CSI in a name,
// a line break in a note.
TEST_F(JournalCommandTest, HostileTextIsPrintedEscapedInEveryForm) {
  const std::string reply = "G+1\x1b]0;owned\x07\x1b[2J\x1b[6n";
  {
    // The inner block closes this journal before the runs below open the file for themselves.
    VirtualClock clock;
    clock.setUtc(1798174512.345);
    JournalOpen r = Journal::open(journalPathIn(dir_), clock);
    ASSERT_EQ(r.status, JournalStatus::Ok) << r.message;
    Journal& j = *r.journal;
    ASSERT_TRUE(j.startRun({"TARVO ver. 1.7", dir_, true, {}}));
    ASSERT_TRUE(j.addCalibration(
        {RotationSpeed::High, "G+0123\x1b]52;c;cm0gLXJmIH4=\x07", 1.0, 0.0, true}));
    SpecimenStart a;
    // Two literals, because \x takes in as many hex digits as follow and would swallow the 6.
    a.name =
        "KV\x9b"
        "6n";
    // The backslash is there because escaping has to double it: otherwise a typed \x0a would look
    // the same as an escaped line break.
    a.note = "AF\n10\t\\";
    a.positions = 3;
    RowId id = 0;
    ASSERT_TRUE(j.startSpecimen(a, id));
    ASSERT_TRUE(j.addReading({id, 1, 1, reply, 2, 0.5, 0.25, 0.5, 0.25, true}));
  }
  // The table and the CSV, each for the plain list, for a named specimen and for the calibrations.
  // One name is typed with a capital N, so the match without regard to case is tried with the raw
  // byte in it.
  const std::vector<std::vector<std::string>> forms = {{},
                                                       {"--csv"},
                                                       {"--specimen",
                                                        "KV\x9b"
                                                        "6N"},
                                                       {"--specimen",
                                                        "kv\x9b"
                                                        "6n",
                                                        "--csv"},
                                                       {"--calibrations"},
                                                       {"--calibrations", "--csv"}};
  for (const auto& args : forms) {
    Outcome r = run(args);
    // Names the run by its last argument in the failure messages below.
    std::string form = args.empty() ? "(table)" : args.back();
    EXPECT_EQ(r.status, 0) << form << r.err;
    EXPECT_EQ(firstRawControl(r.out), std::string::npos) << form << ": " << r.out;
    EXPECT_EQ(firstRawControl(r.err), std::string::npos) << form << ": " << r.err;
  }
  // The loop above would also pass if the text had been dropped, so the escaped forms themselves
  // are looked for here.
  Outcome table = run({"--specimen",
                       "KV\x9b"
                       "6N"});
  EXPECT_NE(table.out.find("KV\\x9b6n"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("AF\\x0a10\\x09\\\\"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("G+1\\x1b]0;owned\\x07\\x1b[2J\\x1b[6n"), std::string::npos)
      << table.out;
  // The CSV lists the readings as the table does: here the one reading, with its reply.
  Outcome csv = run({"--specimen",
                     "KV\x9b"
                     "6N",
                     "--csv"});
  // The reply is the last field and stands unquoted right before the line end: once escaped, it
  // holds no comma, quote or line break.
  EXPECT_NE(csv.out.find("G+1\\x1b]0;owned\\x07\\x1b[2J\\x1b[6n\r\n"), std::string::npos)
      << csv.out;
  Outcome cal = run({"--calibrations"});
  EXPECT_NE(cal.out.find("G+0123\\x1b]52;c;cm0gLXJmIH4=\\x07"), std::string::npos) << cal.out;

  // A bad value echoed in a refusal.
  Outcome bad = run({"--since", "\x1b[2J"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(firstRawControl(bad.err), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("not \"\\x1b[2J\""), std::string::npos) << bad.err;
  // The name of an unknown option is echoed in its refusal, so it has to be escaped as a bad value
  // is.
  Outcome unknown = run({"--\x1b]0;x\x07"});
  EXPECT_EQ(firstRawControl(unknown.err), std::string::npos) << unknown.err;
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(csvField("KV12A"), "KV12A");
  EXPECT_EQ(csvField("AF 10, \"X\""), "\"AF 10, \"\"X\"\"\"");
  // On its own csvField keeps a line break and quotes around it; in a listing csvRow has already
  // escaped the break before the field gets here.
  EXPECT_EQ(csvField("a\nb"), "\"a\nb\"");
  EXPECT_EQ(csvField(""), "");
}

// What each refusal says, in the order the arguments are read.
TEST_F(JournalCommandTest, UsageMessages) {
  // `--since --csv` pins that an option with a value takes the next word even when it looks like
  // an option. The cases with "--bogus" after and before a bad date pin which of two faults is
  // reported.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus=x"}, "--bogus takes no value"},
      {{"--csv=yes"}, "--csv takes no value"},
      {{"-h=1"}, "unknown option \"-h=1\""},
      {{"--"}, "unknown option \"--\""},
      {{"list"}, "unknown option \"list\""},
      {{"--csv", "--since"}, "--since needs a value"},
      {{"--since=2026-13-01"}, "--since takes a date as YYYY-MM-DD, not \"2026-13-01\""},
      {{"--since", "--csv"}, "--since takes a date as YYYY-MM-DD, not \"--csv\""},
      {{"--specimen="}, "--specimen needs a name"},
      {{"--since", "bad", "--bogus"}, "--since takes a date as YYYY-MM-DD, not \"bad\""},
      {{"--bogus", "--since", "bad"}, "unknown option \"--bogus\""},
      {{"--specimen", "X", "--calibrations", "-x"}, "unknown option \"-x\""},
      {{"--specimen=X", "--calibrations"}, "--specimen does not go with --calibrations"},
      {{"--interpretations", "--calibrations"},
       "give --calibrations or --interpretations, not both"},
  };
  for (const auto& [args, message] : cases) {
    Outcome r = run(args);
    EXPECT_EQ(r.status, 2) << message;
    // The whole of standard error is compared, so an extra line or a second message would fail the
    // test.
    EXPECT_EQ(r.err, "tarvo journal: " + message + "\n" + journalUsageText());
  }
}

TEST_F(JournalCommandTest, InterpretationsStandingAndSuperseded) {
  fill();
  // fill() adds no interpretation, so the journal is there but nothing matches.
  EXPECT_EQ(run({"--interpretations"}).status, 1);
  {
    VirtualClock clock;
    clock.setUtc(1798174512.345);
    JournalOpen r = Journal::open(journalPathIn(dir_), clock);
    ASSERT_EQ(r.status, JournalStatus::Ok) << r.message;
    // The kind is left at its default, which prints as "line", and no step range is given, which
    // leaves those CSV fields empty.
    Interpretation i;
    i.specimen = "KV12A";
    i.system = CoordinateSystem::Geographic;
    i.firstNote = "AF10";
    i.lastNote = "AF40";
    i.n = 4;
    i.dec = 12.34;
    i.inc = 56.78;
    i.mad = 1.5;
    i.dang = 2.25;
    i.comment = "soft, then \x1b]0;";
    ASSERT_TRUE(r.journal->addInterpretation(i));
    clock.advance(60);
    // The same specimen and system once more, with another kind of fit. The different kind does
    // not keep the first one standing: it becomes "superseded by #2".
    i.kind = FitKind::Plane;
    // Without a value the DANG column shows "-", as the second expected row has it.
    i.dang.reset();
    i.comment = "";
    ASSERT_TRUE(r.journal->addInterpretation(i));
  }
  Outcome table = run({"--interpretations"});
  ASSERT_EQ(table.status, 0) << table.err;
  // Row and comment are searched for as one string, which also pins that the comment comes
  // directly under its row. The DANG of 2.25 is an exact tie and prints as 2.2.
  EXPECT_NE(
      table.out.find("KV12A      geographic line     AF10..AF40       4   12.3   56.8   1.5   "
                     "2.2 superseded by #2\n    soft, then \\x1b]0;\n"),
      std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("plane    AF10..AF40       4   12.3   56.8   1.5     - standing\n"),
            std::string::npos)
      << table.out;
  Outcome csv = run({"--interpretations", "--csv", "--specimen", "kv12a"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // After 2.25 come the empty step minimum, maximum and unit, then the 2 of the replacing
  // interpretation. The search starts after the id and the time, which are not checked here.
  EXPECT_NE(csv.out.find(",KV12A,,geographic,line,AF10,AF40,4,12.34,56.78,1.5,2.25,,,,2,"),
            std::string::npos)
      << csv.out;
}

}  // namespace
}  // namespace tarvo
