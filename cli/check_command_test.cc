/*
 * Runs the check command in process on small files written to temporary folders and compares its
 * exit status, verdicts and messages with the expected text. The data-file tests build their bytes
 * with record() and write(), the MagIC tests start from the tables of contribution(), and both go
 * through check(), which captures the two output streams. Long reports are searched for fragments,
 * so their other wording can change; the MagIC verdicts and the usage messages are compared whole.
 */
#include "cli/check_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "magic/contribution.h"
#include "tests/data_records.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

// The two streams are kept apart because the refusal tests require an empty `out` beside a message
// on `err`.
struct Outcome {
  int status;
  std::string out, err;
};

Outcome check(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = runCheckCommand(args, out, err);
  return {status, out.str(), err.str()};
}

// A horizontal sample under flat beds unless a foliation is given.
std::string record(const char* name, const char* note, float lineationTrend = 0,
                   float foliationDip = 0, float p1 = 12) {
  // The azimuth is set only together with a dip: a dip of 40 gives the plane that the expected
  // "strike 30, dip 40" names, and without a dip both fields stay 0.
  float foliationAzimuth = foliationDip == 0 ? 0 : 30;
  return dataRecord({.specimen = {name, note, 0, 0, foliationAzimuth, foliationDip, lineationTrend},
                     .x = 1.5f,
                     .exponent = -3,
                     .params = {p1, 0, 12, 90}});
}

std::string write(const TempDir& dir, const char* name, const std::string& bytes) {
  std::string path = (dir.path() / name).string();
  // Binary mode keeps the bytes as given; text mode on Windows would turn each \n into \r\n and
  // change the line lengths the tests depend on. The stream is a temporary, so it is flushed and
  // closed at the end of this statement, before a check reads the path.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(CheckCommand, NamesTheReadersThatMisreadAndWhyAndWhatToMend) {
  TempDir dir("check-cli");
  std::string good = write(dir, "GOOD.TK4", record("S1", "NRM") + record("S1", "A10"));
  Outcome ok = check({good});
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_NE(ok.out.find("PmagPy              reads every record right"), std::string::npos)
      << ok.out;
  EXPECT_NE(ok.out.find("PmagPy              reads it right as AF 10 mT"), std::string::npos);
  // A file without a fault gets no remedy line at all.
  EXPECT_EQ(ok.out.find("to mend"), std::string::npos) << ok.out;

  // Each part brings its own fault under beds dipping 40. NRM lacks the tilt correction, AF20 has
  // a note whose level reads as "F20" and a trend of 200 that one reader takes for the dip, and
  // the closing \r\n is an empty line, counted apart from the 3 records.
  std::string bad = write(dir, "BAD.TK4",
                          record("S1", "NRM", 0, 40) + record("S1", "AF20", 200, 40) +
                              record("S1", "A10", 0, 40) + "\r\n");
  // The faultless file is named first, so status 1 shows that one bad file decides the result of
  // the whole run.
  Outcome b = check({good, bad});
  EXPECT_EQ(b.status, 1);
  // The order of these fragments is not tested: each is searched for from the start of the output.
  const char* said[] = {
      "BAD.TK4: 3 records and 1 empty line\n",
      "rejects the whole file: note \"AF20\": level read as \"F20\"",
      "not read, the whole file is rejected at line 2; alone it misreads it as NRM: "
      "tilt-corrected direction off by",
      "misreads it as \"AF20\": bedding dip read as 200 from the lineation trend's columns (it "
      "is 40)",
      "PmagPy              rejects the whole file (line 2: note \"AF20\"",
      "to mend: write the note as A20\n",
      "to mend: remove the empty line\n",
      "to mend: no record carries PmagPy the bedding: give it the MagIC export",
      "Paleomagnetism.org  misreads 3, drops 0 of 3 records; takes every specimen as 10 cm3",
      "to mend: no record form carries it the bedding: correct for tilt there by hand (strike 30, "
      "dip 40)\n",
  };
  for (const char* s : said) EXPECT_NE(b.out.find(s), std::string::npos) << s << "\n" << b.out;
}

// P1 = 6 under tilted beds trips two PmagPy rules whose remedy is the same export: one line.
TEST(CheckCommand, ARemedyTwoRulesShareIsSaidOnce) {
  TempDir dir("check-cli");
  Outcome o = check({write(dir, "P1.TK4", record("S1", "A10", 0, 40, 6))});
  EXPECT_EQ(o.status, 1);
  // The section runs from this reader's heading to the next one's, so that the same remedy said
  // for another reader does not count as a repeat. If the second heading were absent, `next` would
  // be npos and the section would run to the end of the output.
  std::size_t pmagpy = o.out.find("\n  PmagPy "), next = o.out.find("\n  PuffinPlot ");
  ASSERT_NE(pmagpy, std::string::npos) << o.out;
  std::string section = o.out.substr(pmagpy, next - pmagpy);
  EXPECT_NE(o.out.find("turned by P1"), std::string::npos) << o.out;
  std::size_t first = section.find("give it the MagIC export");
  ASSERT_NE(first, std::string::npos) << section;
  EXPECT_EQ(section.find("give it the MagIC export", first + 1), std::string::npos) << section;
  EXPECT_NE(section.find("to mend: no record carries PmagPy the bedding"), std::string::npos);
}

TEST(CheckCommand, BadUsageAndFilesThatAreNoDataFiles) {
  TempDir dir("check-cli");
  std::string one = record("S1", "A10");
  // The files are written while this table is built, before the loop runs its first check. The LF
  // lines have 80 + 1 = 81 bytes, one short of the 82 a record line needs, so that file is refused
  // with 2. A torn tail of 40 bytes after a whole record still leaves a data file, so its status
  // is 1.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {"no file", {}, 2, "no FILE given"},
      {"unknown option", {"--fast"}, 2, "unknown option --fast"},
      {"missing", {(dir.path() / "NONE.TK4").string()}, 2, "no such file"},
      {"empty", {write(dir, "EMPTY.TK4", "")}, 2, "not a data file: no records"},
      {"LF lines",
       {write(dir, "LF.TK4", one.substr(0, 80) + "\n" + one.substr(0, 80) + "\n")},
       2,
       "not 82 bytes long"},
      {"torn tail", {write(dir, "TORN.TK4", one + one.substr(0, 40))}, 1, "cut short (40 bytes)"},
  };
  for (const Case& c : cases) {
    Outcome o = check(c.args);
    EXPECT_EQ(o.status, c.status) << c.what << ": " << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
  }
  Outcome help = check({"--help"});
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can match only at the start, so this tests how the text
  // begins.
  EXPECT_EQ(help.out.rfind("Usage: tarvo check", 0), 0u);
}

// A valid contribution of every table the export writes.
MagicContribution contribution() {
  // The rows name one another, S1-1a to S1-1 to S1 to Lake, so a name changed in one table must
  // change in those that refer to it. The order of the tables counts too: a test below reaches the
  // measurements as tables[5].
  MagicContribution c;
  c.tables.push_back(
      {"contribution", {"reference", "data_model_version"}, {{"This study", "3.0"}}});
  c.tables.push_back(
      {"locations",
       {"location", "location_type", "geologic_classes", "lithologies", "lat_s", "lat_n", "lon_w",
        "lon_e", "age", "age_unit"},
       {{"Lake", "Outcrop", "Extrusive", "Basalt", "45", "45", "10", "10", "12", "Ma"}}});
  c.tables.push_back({"sites",
                      {"site", "location", "method_codes", "citations", "geologic_classes",
                       "geologic_types", "lithologies", "lat", "lon", "age", "age_unit"},
                      {{"S1", "Lake", "SO-MAG", "This study", "Extrusive", "Lava Flow", "Basalt",
                        "45", "10", "12", "Ma"}}});
  c.tables.push_back({"samples",
                      {"sample", "site", "method_codes", "citations"},
                      {{"S1-1", "S1", "SO-MAG", "This study"}}});
  c.tables.push_back({"specimens",
                      {"specimen", "sample", "method_codes", "citations"},
                      {{"S1-1a", "S1-1", "LP-DIR-AF", "This study"}}});
  c.tables.push_back(
      {"measurements",
       {"measurement", "experiment", "specimen", "sequence", "quality", "method_codes", "citations",
        "treat_ac_field"},
       {{"S1-1a-1", "S1-1a-AF", "S1-1a", "1", "g", "LT-NO:LP-DIR-AF", "This study", ""},
        {"S1-1a-2", "S1-1a-AF", "S1-1a", "2", "g", "LT-AF-Z:LP-DIR-AF", "This study", "0.02"}}});
  return c;
}

void writeFolder(const TempDir& dir, const MagicContribution& c) {
  for (const MagicTable& t : c.tables) write(dir, (t.name + ".txt").c_str(), writeMagicTable(t));
}

TEST(CheckCommand, ChecksAMagicFolderOrUploadFile) {
  TempDir dir("check-magic");
  MagicContribution good = contribution();
  writeFolder(dir, good);
  // The folder's upload file repeats its tables and is left out.
  write(dir, "upload.txt", writeMagicUpload(good));
  Outcome ok = check({"--magic", dir.path().string()});
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_EQ(ok.out, dir.path().string() + ": no findings, a valid MagIC 3.0 contribution\n");
  // The note about the skipped file goes to `err`, which leaves the verdict as the only line on
  // `out`.
  EXPECT_NE(ok.err.find("upload.txt: holds several tables, left out"), std::string::npos) << ok.err;
  Outcome upload = check({"--magic", (dir.path() / "upload.txt").string()});
  EXPECT_EQ(upload.status, 0) << upload.out << upload.err;

  // Rows count from 0 here and from 1 in the messages, so rows[1] is reported as row 2. Cells 3
  // and 7 are the sequence and treat_ac_field columns; 20 mT would be 0.02 there.
  MagicContribution bad = contribution();
  bad.tables[5].rows[1][3] = "1";   // a sequence twice
  bad.tables[5].rows[1][7] = "20";  // mT written where tesla belongs
  TempDir badDir("check-magic");
  writeFolder(badDir, bad);
  // The folder now holds both faults twice, in measurements.txt and in all.magic, yet 2 findings
  // are expected, not 4: a file of several tables is not added to a folder's check. Named by its
  // own path, the same file must give the same findings.
  std::string badUpload = write(badDir, "all.magic", writeMagicUpload(bad));
  for (const std::string& path : {badDir.path().string(), badUpload}) {
    Outcome o = check({"--magic", path});
    EXPECT_EQ(o.status, 1) << path;
    EXPECT_EQ(o.out,
              "measurements row 2, sequence: \"1\" is also in row 1\n"
              "measurements row 2, treat_ac_field: 20 above max(5)\n" +
                  path + ": 2 findings\n")
        << path;
  }
}

TEST(CheckCommand, RefusesWhatHoldsNoMagicContribution) {
  TempDir dir("check-magic");
  // This folder stays empty while `dir` receives notes.txt, because a folder with nothing in it
  // and one with only foreign text are refused in different words.
  TempDir empty("check-magic");
  // The column names are ones a MagIC table uses as well; they alone must not make the text pass
  // for a contribution.
  std::string notMagic = write(dir, "notes.txt", "specimen\tsample\nA1\tA\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"no path", {"--magic"}, "--magic takes one PATH"},
      {"data files too", {"--magic", notMagic, "A.TK4"}, "not data files too"},
      {"missing", {"--magic", (dir.path() / "none.txt").string()}, "no such file"},
      {"no MagIC text", {"--magic", notMagic}, "not a MagIC contribution"},
      {"a folder with no MagIC text", {"--magic", dir.path().string()}, "not a MagIC contribution"},
      {"an empty folder", {"--magic", empty.path().string()}, "holds no MagIC table file"},
  };
  for (const Case& c : cases) {
    Outcome o = check(c.args);
    EXPECT_EQ(o.status, 2) << c.what;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.what;
  }
}

// What each refusal of the command line says, in the order the arguments are read.
TEST(CheckCommand, UsageMessages) {
  // `help` marks the refusals that are followed by the help text; a fault in a named FILE comes
  // without it. The first fault met decides: --bogus before --help is refused, while --help before
  // --bogus succeeds. After "--" the word --help is a file name and is looked for on disk.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    bool help;
  } cases[] = {
      {{"--magic=x"}, 2, "tarvo check: unknown option --magic=x\n", true},
      {{"-x"}, 2, "tarvo check: unknown option -x\n", true},
      {{"--magic", "a", "--magic", "b"}, 2, "tarvo check: --magic takes one PATH\n", true},
      {{"--magic", ""}, 2, "tarvo check: --magic takes one PATH\n", true},
      {{"--bogus", "--help"}, 2, "tarvo check: unknown option --bogus\n", true},
      {{""}, 2, "tarvo check: an empty FILE\n", false},
      {{"", "--help"}, 2, "tarvo check: an empty FILE\n", false},
      {{"--"}, 2, "tarvo check: no FILE given\n", true},
      {{"--", "--help"}, 2, "tarvo check: --help: no such file\n", false},
  };
  for (const Case& c : cases) {
    Outcome o = check(c.args);
    EXPECT_EQ(o.status, c.status) << c.err;
    EXPECT_EQ(o.err, c.err + (c.help ? checkHelpText() : ""));
    EXPECT_EQ(o.out, "") << c.err;
  }
  Outcome help = check({"--help", "--bogus"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, checkHelpText());
}

}  // namespace
}  // namespace tarvo
