/*
 * Runs the export command in a temporary folder and checks its status, its two output streams and
 * the CSV text, with the journal or data files as the source. fill() builds a journal on a virtual
 * clock, so the ids and times in the expected rows are exact; the tests of refusals leave it out
 * and therefore meet a folder without a journal. run() hands the command the same folder that
 * fill() writes to. Rows are compared as text down to the last digit of a double, so a change of
 * column order or number format shows up here.
 */
#include "cli/export_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "journal/journal.h"
#include "output/data_record.h"
#include "platform/file_io.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

// What one run gave. The two streams are held apart so that a test can require a refusal to leave
// `out` empty.
struct Outcome {
  int status;
  std::string out, err;
};

class ExportCsv : public ::testing::Test {
 protected:
  // `args` starts with the format word, such as "csv", since the command gets only the words after
  // "export".
  Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = runExportCommand(args, dir_.path().string(), out, err);
    return {status, out.str(), err.str()};
  }

  // One specimen saved with a result whose values have no short decimal form (modulus
  // 0.1 + 0.2 on exponent -4), and one left after a position, without a result.
  void fill() {
    // The virtual clock moves when advance() is called, so the time stamps follow from the calls
    // below.
    VirtualClock clock;
    clock.setUtc(1798174512.345);  // 2026-12-25T04:55:12.345Z
    JournalOpen r = Journal::open(journalPathIn(dir_.path().string()), clock);
    ASSERT_EQ(r.status, JournalStatus::Ok) << r.message;
    Journal& j = *r.journal;
    ASSERT_TRUE(j.startRun({"TARVO ver. 1.7", dir_.path().string(), true, {}}));
    SpecimenStart a;
    a.name = "KV12A";
    a.note = "AF20";
    a.positions = 3;
    RowId sa = 0;
    ASSERT_TRUE(j.startSpecimen(a, sa));
    // The readings fall at 12.345, 13.845 and 15.345 seconds. The clock also advances after the
    // third, which puts the save at 16.845, the saved_at of the first expected row.
    for (int p = 1; p <= 3; ++p, clock.advance(1.5))
      ASSERT_TRUE(j.addReading(
          {sa, p, 1, "G+1*" + std::to_string(p), 2, 0.1 * p, 0.25, 1.0 / 3, -0.125 * p, true}));
    // Three mantissas, then the exponent, then the modulus: 1.25 on exponent -4 is exported as
    // 0.000125 A/m. As a double 0.1 + 0.2 is 0.30000000000000004, so rounding to fewer digits
    // would lose the tail of 3.0000000000000004e-05.
    ResultEvent res{sa, 1.25, -2.5, 3.75, -4, 0.1 + 0.2, 12.3, 0.5, {}, {}};
    // Two of the four directions are known. The missing ones must come out as empty cells, since 0
    // would read as a real angle.
    res.dec = {123.456, 2.0 / 3, std::nullopt, std::nullopt};
    res.inc = {-12.25, 45.0, std::nullopt, std::nullopt};
    RowId result = 0, save = 0;
    ASSERT_TRUE(j.addResult(res, result));
    // The save ties the result to a data file and a record number, the last two cells of the
    // expected row.
    ASSERT_TRUE(j.beginSave({sa, result, "/lab/KV.TK4", "/lab/KV.TXT", 1, "r", "b", 0, 0}, save));
    ASSERT_TRUE(j.setSaveState(save, SaveState::Done));
    ASSERT_TRUE(j.setSpecimenState(sa, SpecimenState::Saved));
    // The next step of the same specimen, saved a minute later.
    clock.advance(60);
    SpecimenStart a2 = a;
    a2.note = "AF30";
    RowId sa2 = 0;
    ASSERT_TRUE(j.startSpecimen(a2, sa2));
    ResultEvent res2{sa2, 1, 2, 2, -5, 3, 7.5, 0.25, {}, {}};
    ASSERT_TRUE(j.addResult(res2, result));
    ASSERT_TRUE(j.beginSave({sa2, result, "/lab/KV.TK4", "/lab/KV.TXT", 2, "r", "b", 0, 0}, save));
    ASSERT_TRUE(j.setSaveState(save, SaveState::Done));
    // The copy keeps the note AF20 but has no result or save, so it appears with --readings and
    // not among the results. Its single reading is the fourth in the journal, hence the reading id
    // 4 looked for later.
    SpecimenStart b = a;
    b.name = "KV12B";
    RowId sb = 0;
    ASSERT_TRUE(j.startSpecimen(b, sb));
    ASSERT_TRUE(j.addReading({sb, 1, 1, "G+2*1", 2, 1, 2, 3, 4, true}));
  }

  TempDir dir_{"export-cli"};
};

// Reads one journal in three ways: all saved steps to a file, selections of them to `out`, and the
// single readings.
TEST_F(ExportCsv, ResultsAndReadingsFromTheJournalAtFullPrecision) {
  fill();
  std::string file = dir_.file("RESULTS.CSV");
  Outcome o = run({"csv", file});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, file + "\n");
  FileRead csv = readFileCapped(file, 1 << 20);
  ASSERT_EQ(csv.status, FileRead::Ok);
  std::istringstream lines(csv.bytes);
  std::string head, row, row2, extra;
  // getline takes the line feed and leaves the carriage return, which is why the expected lines
  // end in \r.
  std::getline(lines, head);
  std::getline(lines, row);
  std::getline(lines, row2);
  EXPECT_FALSE(std::getline(lines, extra)) << "one row per saved step: " << extra;
  EXPECT_EQ(head,
            "specimen_id,saved_at,name,note,positions,volume,x (A/m),y (A/m),z (A/m),"
            "modulus (A/m),precision,deviation,dec_specimen,inc_specimen,dec_geographic,"
            "inc_geographic,dec_tilt,inc_tilt,dec_full,inc_full,data_file,record\r");
  // The mantissas 1.25, -2.5, 3.75 and modulus 0.3 on exponent -4, in A/m.
  EXPECT_EQ(row,
            "1,2026-12-25T04:55:16.845Z,KV12A,AF20,3,0,0.000125,-0.00025,0.000375,"
            "3.0000000000000004e-05,12.3,0.5,123.456,-12.25,0.6666666666666666,45,,,,,"
            "/lab/KV.TK4,1\r");
  EXPECT_EQ(
      row2.rfind("2,2026-12-25T04:56:16.845Z,KV12A,AF30,3,0,1e-05,2e-05,2e-05,3e-05,7.5,0.25,", 0),
      0u)
      << row2;

  // Selected by specimen or by the time of the Save.
  struct Sel {
    std::vector<std::string> args;
    // Data rows expected, without the header.
    std::size_t rows;
  } selections[] = {{{"--specimen", "kv12a"}, 2},
                    {{"--specimen", "KV12B"}, 0},
                    {{"--since", "2026-12-25T04:56"}, 1},
                    {{"--since", "2026-12-26"}, 0}};
  // Both saves belong to KV12A, so its name in lower case finds two rows. The saves are at
  // 04:55:16 and 04:56:16, so a start of 04:56 keeps the second alone.
  for (const Sel& sel : selections) {
    std::vector<std::string> args = {"csv", "-"};
    args.insert(args.end(), sel.args.begin(), sel.args.end());
    Outcome o = run(args);
    EXPECT_EQ(o.status, sel.rows ? 0 : 1) << sel.args[1] << o.err;
    std::size_t n = 0;
    // Two rows and a header make three line ends. An empty selection writes no header either and
    // ends with status 1.
    for (char ch : o.out) n += ch == '\n';
    EXPECT_EQ(n, sel.rows ? sel.rows + 1 : 0) << sel.args[1];
  }

  Outcome r = run({"csv", "-", "--readings"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The pattern opens with the line end before the row, so that it can match only from the row's
  // first cell.
  EXPECT_NE(r.out.find("\r\n1,KV12A,AF20,1,2026-12-25T04:55:12.345Z,1,1,2,0.1,0.25,"
                       "0.3333333333333333,-0.125,1,G+1*1\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(",KV12B,AF20,4,"), std::string::npos) << r.out;
}

// Saved results alone do not satisfy --interpretations: the first run ends with 1, and the same
// command succeeds once an interpretation is added.
TEST_F(ExportCsv, InterpretationsFromTheJournalAtFullPrecision) {
  fill();
  EXPECT_EQ(run({"csv", "-", "--interpretations"}).status, 1);
  {
    // The journal object lives in this block alone, so it is gone before the next run opens the
    // same path.
    VirtualClock clock;
    clock.setUtc(1798174512.345);
    JournalOpen r = Journal::open(journalPathIn(dir_.path().string()), clock);
    ASSERT_EQ(r.status, JournalStatus::Ok) << r.message;
    Interpretation i;
    i.specimen = "KV12A";
    i.dataFile = "/lab/KV.TK4";
    i.kind = FitKind::Anchored;
    i.firstNote = "AF20";
    i.lastNote = "AF30";
    i.stepMin = 20;
    i.stepMax = 30;
    i.stepUnit = "mT";
    i.n = 2;
    i.dec = 1.0 / 3;
    i.inc = -45;
    i.mad = 0.1 + 0.2;
    // A comma and quotes force CSV quoting: the cell is wrapped in quotes and the inner ones are
    // doubled.
    i.comment = "a, \"quoted\" one";
    ASSERT_TRUE(r.journal->addInterpretation(i));
  }
  Outcome o = run({"csv", "-", "--interpretations"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "id,at,specimen,data_file,system,kind,first,last,n,dec,inc,mad,dang,step_min,step_max,"
            "step_unit,superseded_by,comment\r\n"
            "1,2026-12-25T04:55:12.345Z,KV12A,/lab/KV.TK4,specimen,anchored,AF20,AF30,2,"
            "0.3333333333333333,-45,0.30000000000000004,,20,30,mT,,\"a, \"\"quoted\"\" one\"\r\n");
}

// Covers both forms of a data file's export: values converted to A/m by default, and the record's
// own text with --record-fields.
TEST_F(ExportCsv, EveryFieldOfDataFileRecords) {
  SpecimenInfo s;
  s.name = "S12A";
  s.demagNote = "AF20";
  s.specimenAngle1 = 120;
  s.lineationTrend = 200;
  MagnetizationResult m;
  m.X = 1.5f;
  m.Y = -0.25f;
  // The record keeps two decimals, so 12.345 comes back as 12.35; the precision 2.4 below comes
  // back as 2.
  m.Z = 12.345f;
  m.precision = 2.4f;
  std::string tk4 = dir_.file("S12.TK4");
  std::ofstream(tk4, std::ios::binary) << buildDataRecord(s, m, -3, {12, 0, 12, 90});
  // A modulus of 10.3 on exponent -3 is 0.0103 A/m, not 10.3.
  m.X = 10.3f;
  m.Y = 0;
  m.Z = 0;
  std::string strong = dir_.file("S13.TK4");
  std::ofstream(strong, std::ios::binary) << buildDataRecord(s, m, -3, {12, 0, 12, 90});
  Outcome o = run({"csv", "-", strong});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "file,record,name,note,x (A/m),y (A/m),z (A/m),modulus (A/m),specimen_angle_1,"
            "specimen_angle_2,foliation_azimuth,foliation_dip,lineation_trend,lineation_plunge,"
            "p1,p2,p3,p4,precision\r\n" +
                strong + ",1,S12A,AF20,0.0103,0,0,0.0103,120,0,0,0,200,0,12,0,12,90,2\r\n");
  // A field that holds no number leaves the vector empty.
  std::string stars = dir_.file("S14.TK4");
  // Six characters are replaced by six, so the fields behind them stay in their columns. One
  // unreadable component empties x, y, z and the modulus together, while the angles are still
  // exported.
  std::ofstream(stars, std::ios::binary)
      << buildDataRecord(s, m, -3, {12, 0, 12, 90}).replace(18, 6, "******");
  o = run({"csv", "-", stars});
  EXPECT_NE(o.out.find(",S12A,AF20,,,,,120,"), std::string::npos) << o.out;

  // --record-fields: every field as the record holds it.
  o = run({"csv", "-", tk4, "--record-fields"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "file,record,name,note,x,y,z,exponent,specimen_angle_1,specimen_angle_2,"
            "foliation_azimuth,foliation_dip,lineation_trend,lineation_plunge,p1,p2,p3,p4,"
            "precision\r\n" +
                tk4 + ",1,S12A,AF20,1.50,-0.25,12.35,-3,120,0,0,0,200,0,12,0,12,90,2\r\n");
  // A data file without a matching record still gives status 0, unlike an empty selection from the
  // journal, which gives 1.
  o = run({"csv", "-", tk4, "--specimen", "OTHER"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.find("S12A"), std::string::npos) << o.out;
}

// No case here calls fill(), so the one without a SOURCE gets as far as looking for the journal
// and finds none.
TEST_F(ExportCsv, BadUsageAndNothingToExport) {
  std::string existing = dir_.file("OLD.CSV");
  std::ofstream(existing) << "keep";
  std::string notData = dir_.file("NOT.TK4");
  std::ofstream(notData) << "hello\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    // A fragment to be found somewhere in `err`; the whole wording is compared in UsageMessages.
    const char* message;
  } cases[] = {
      {"no format", {}, 2, "no format given"},
      {"unknown format", {"xls", "F"}, 2, "unknown format \"xls\""},
      {"no file", {"csv"}, 2, "no FILE given"},
      {"unknown option", {"csv", "F", "--all"}, 2, "unknown option --all"},
      {"readings of a data file", {"csv", "-", "--readings", notData}, 2, "journal only"},
      {"interpretations of a data file",
       {"csv", "-", "--interpretations", notData},
       2,
       "journal only"},
      {"readings and interpretations",
       {"csv", "-", "--interpretations", "--readings"},
       2,
       "not both"},
      {"existing file", {"csv", existing}, 2, "--force replaces it"},
      {"since of a data file", {"csv", "-", notData, "--since", "2026-01-01"}, 2, "journal only"},
      {"specimen without a name", {"csv", "-", "--specimen"}, 2, "needs a value"},
      {"not a data file", {"csv", "-", notData}, 2, "not a data file"},
      {"no journal", {"csv", "-"}, 2, "no journal in this folder"},
      {"record fields of the journal", {"csv", "-", "--record-fields"}, 2, "give a SOURCE"},
  };
  for (const Case& c : cases) {
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, c.status) << c.what << ": " << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.what;
  }
  // The refused run must not have touched the file that was already there.
  FileRead kept = readFileCapped(existing, 100);
  EXPECT_EQ(kept.bytes, "keep");
  EXPECT_EQ(run({"csv", "--help"}).status, 0);
}

// What each refusal says, in the order the arguments are read; with the help text or not.
TEST_F(ExportCsv, UsageMessages) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    // True where the help text follows the message: after an unknown option or a missing FILE, but
    // not after an empty value or name.
    bool help;
  } cases[] = {
      {{"csv", "F", "--specimen=x"}, 2, "tarvo export: unknown option --specimen=x\n", true},
      {{"csv", "F", "--readings=1"}, 2, "tarvo export: unknown option --readings=1\n", true},
      {{"csv", "F", "-x"}, 2, "tarvo export: unknown option -x\n", true},
      {{"csv", "-", "--specimen", ""}, 2, "tarvo export: --specimen needs a value\n", false},
      {{"csv", "-", "--since"}, 2, "tarvo export: --since needs a value\n", false},
      {{"csv", ""}, 2, "tarvo export: an empty name\n", false},
      {{"csv", "--", ""}, 2, "tarvo export: an empty name\n", false},
      {{"csv", "", "--bogus"}, 2, "tarvo export: an empty name\n", false},
      {{"csv", "--bogus", ""}, 2, "tarvo export: unknown option --bogus\n", true},
      {{"csv", "--specimen", "", ""}, 2, "tarvo export: --specimen needs a value\n", false},
      {{"csv", "--"}, 2, "tarvo export: no FILE given\n", true},
      // After "--" an option's name is a SOURCE.
      {{"csv", "-", "--", "--force"}, 2, "tarvo export: --force: no such file\n", false},
      // A value is the next argument, whatever it looks like: "--" is a name here.
      {{"csv", "-", "--specimen", "--", "--force"},
       2,
       "tarvo export: no journal in this folder (" + dir_.file("TARVO.JNL") + ")\n",
       false},
  };
  for (const Case& c : cases) {
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, c.status) << c.err;
    EXPECT_EQ(o.err, c.err + (c.help ? exportHelpText() : ""));
    EXPECT_EQ(o.out, "") << c.err;
  }
  // Help wins over the unknown option before it, and is recognized here even after "--".
  Outcome help = run({"csv", "--bogus", "--", "-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, exportHelpText());
}

}  // namespace
}  // namespace tarvo
