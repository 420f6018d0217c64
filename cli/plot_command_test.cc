/*
 * Runs the plot command in-process on a temporary folder and judges it by its exit status, its two
 * message streams, the SVG text and the files left behind. The input is either a data file built
 * from record helpers or a journal written through the real Journal class. The tests that use a
 * journal fill it in an inner scope, so that the object is gone before the command reads the same
 * path. The fixture passes its folder as the host folder, which is where the command then looks
 * for a journal.
 */
#include "cli/plot_command.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "analysis/interpretation.h"
#include "journal/journal.h"
#include "platform/file_io.h"
#include "tests/data_records.h"
#include "tests/journal_steps.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

// Reads in binary mode, so the bytes come back as written. A file that cannot be opened gives an
// empty string, so a test that a text is absent proves something only after the run's status was
// checked.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class PlotCommandTest : public ::testing::Test {
 protected:
  Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = runPlotCommand(args, dir_.path().string(), clock_, out, err);
    return {status, out.str(), err.str()};
  }
  // The stream is a temporary that closes at the end of its statement, so the bytes are in the
  // file before the name is returned. A second call with the same name replaces the file.
  std::string dataFile(const std::string& bytes, const std::string& name = "RUN.TK4") {
    std::ofstream(dir_.file(name), std::ios::binary) << bytes;
    return dir_.file(name);
  }
  // Directory iteration has no fixed order, hence the sort before the names are compared.
  // Subfolders are listed by name but not entered.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_{"plot-cli"};
  // The command's clock. The journal tests write their steps with a clock of their own, so the
  // date in a title shows which of the two it came from.
  VirtualClock clock_;
};

TEST_F(PlotCommandTest, PlotsTheNamedSpecimensRecordsInFileOrder) {
  std::string tk4 =
      dataFile(stepRecord("S1", "NRM", 4, 0, 1) + stepRecord("S2", "NRM", 1, 1, 1) +
               stepRecord("S1", "AF10", 2, 0, 0.5f) + stepRecord("S1", "ODD", 1, 0, 0));
  std::string svg = dir_.file("s1.svg");
  // The lower-case name must find the records of S1. These are the first, third and fourth of the
  // file but are numbered 1 to 3, since S2's record takes no number; hence no step 4 below.
  Outcome o = run({"s1", tk4, "-o", svg});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, svg + "\n");
  std::string text = slurp(svg);
  EXPECT_NE(text.find("S1 - specimen system - 2026-12-22"), std::string::npos);
  for (const char* step : {"data-step=\"1\"", "data-step=\"2\"", "data-step=\"3\""})
    EXPECT_EQ(count(text, step), 4) << step;  // one point on each projection and plot
  EXPECT_EQ(count(text, "data-step=\"4\""), 0);
  EXPECT_NE(text.find("step 3 ODD:"), std::string::npos);  // a note that names no treatment
}

TEST_F(PlotCommandTest, UnwritableOutputSaysSoAndLeavesNoFile) {
  std::string tk4 = dataFile(stepRecord("S1", "NRM", 4, 0, 1));
  // A folder already holds the second target's name, while the first target lies in a folder that
  // does not exist.
  fs::create_directory(dir_.file("taken"));
  for (std::string target : {dir_.file("missing/s1.svg"), dir_.file("taken")}) {
    Outcome o = run({"S1", tk4, "-o", target});
    EXPECT_EQ(o.status, 2) << target;
    EXPECT_NE(o.err.find(target + " cannot be written"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  // A disk that fails part way through the write: no half a document under either name.
  failFileCall(FileCall::Write, 1, 100);
  Outcome o = run({"S1", tk4, "-o", dir_.file("s1.svg")});
  // The failure is set by a free function, outside the fixture, so it is cleared before anything
  // else is checked; left on, it could reach the writes of later tests.
  clearFileCallFailure();
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("s1.svg cannot be written"), std::string::npos) << o.err;
  EXPECT_EQ(entries(), (std::vector<std::string>{"RUN.TK4", "taken"}));  // no temporary left
  // The listing above does not look inside subfolders, so a file left in this one needs its own
  // check.
  EXPECT_TRUE(fs::is_empty(dir_.file("taken")));
}

TEST_F(PlotCommandTest, BadInputTable) {
  std::string empty = dataFile("", "EMPTY.TK4");
  // The second record is a zero vector, which has no direction. Two cases below run the same
  // arguments on this file, one for each of the two messages it causes.
  std::string one =
      dataFile(stepRecord("S1", "NRM", 4, 0, 1) + stepRecord("S1", "AF5", 0, 0, 0), "A.TK4");
  // `err` is a fragment to be found in the messages, and an empty one matches whatever was said.
  // `written` tells whether x.svg must exist after the run.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    bool written;
  } cases[] = {
      {{"S1", empty, "-o", "x.svg"}, 1, "EMPTY.TK4 holds no records", false},
      {{"S9", one, "-o", "x.svg"}, 1, "no step of specimen S9", false},
      {{"S1", one, "-o", "x.svg"}, 0, "one step only", true},
      {{"S1", one, "-o", "x.svg"}, 0, "step 2 AF5: zero vector, not plotted", true},
      {{"S1", one, "-o", "x.svg", "--system", "geographic"}, 1, "no geographic direction", false},
      {{"S1", dir_.file("NONE.TK4"), "-o", "x.svg"}, 2, "cannot be read: no such file", false},
      {{"S1", one, "-o", "x.svg", "--system", "north"}, 2, "--system takes", false},
      {{"S1", one}, 2, "-o FILE.svg is needed", false},
      {{"S1", one, "-o", "x.svg", "--all", "."}, 2, "-o does not go with --all", false},
      {{"S1", "-o", "x.svg"}, 2, "no journal in this folder", false},
      // How the options are read.
      {{"S1", one, "-o", "x.svg", "--up", "sideways"}, 2, "--up takes north or west", false},
      {{"S1", one, "-o"}, 2, "-o needs a value", false},
      {{"S1", one, "--bogus", "-o", "x.svg"}, 2, "unknown option \"--bogus\"", false},
      {{"S1", one, "-x", "-o", "x.svg"}, 2, "unknown option \"-x\"", false},
      {{"S1", one, "--help=1"}, 2, "--help takes no value", false},
      {{"S1", one, "--bogus=1"}, 2, "--bogus takes no value", false},
      {{"--all=", one}, 2, "--all needs a folder", false},
      {{"S1", one, "--output=x.svg", "--system=specimen"}, 0, "", true},
  };
  for (const Case& c : cases) {
    // Without this a file written by an earlier case would pass for this case's output.
    fs::remove(dir_.file("x.svg"));
    std::vector<std::string> args = c.args;
    // Puts the temporary folder's path in place of the bare name, which would otherwise land in
    // the working directory. The name is 5 characters long, so "--output=x.svg" keeps its first 9,
    // "--output=", and a plain "x.svg" keeps none.
    for (std::string& a : args)
      if (a == "x.svg" || a == "--output=x.svg") a = a.substr(0, a.size() - 5) + dir_.file("x.svg");
    Outcome o = run(args);
    EXPECT_EQ(o.status, c.status) << c.err << "\n" << o.err;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    EXPECT_EQ(fs::exists(dir_.file("x.svg")), c.written) << c.err;
  }
  Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, plotUsageText());
}

TEST_F(PlotCommandTest, AllWritesOneFilePerSpecimen) {
  std::string tk4 =
      dataFile(stepRecord("S1", "NRM", 4, 0, 1) + stepRecord("A/B", "NRM", 1, 1, 1, 30) +
               stepRecord("S1", "AF10", 2, 0, 0.5f));
  fs::create_directory(dir_.file("out"));
  // Only A/B is given an orientation, the trailing 30, so it alone has a geographic direction. One
  // specimen plotted is enough for status 0. The slash cannot stand in a file name and becomes an
  // underscore.
  Outcome o = run({"--all", dir_.file("out"), tk4, "--system", "geographic"});
  // S1 was not oriented: said, and no file for it.
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("S1: step 1 NRM: no geographic direction"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, dir_.file("out/A_B.svg") + "\n");
  EXPECT_TRUE(fs::exists(dir_.file("out/A_B.svg")));
  EXPECT_FALSE(fs::exists(dir_.file("out/S1.svg")));
  // Without --system the specimen system is used, which needs no orientation, so S1 gets its file
  // now. A_B.svg exists from the first run and must not make this one fail.
  Outcome specimen = run({"--all", dir_.file("out"), tk4});
  EXPECT_EQ(specimen.status, 0) << specimen.err;
  EXPECT_TRUE(fs::exists(dir_.file("out/S1.svg")));
}

TEST_F(PlotCommandTest, FromTheJournalAsFromTheRecordsOfTheSameSteps) {
  VirtualClock clock;
  // This is 04:55:12 UTC, so the four one-minute advances below stay on the same day.
  clock.setUtc(1798174512.0);  // 2026-12-25
  // The first four angles are repeated in the data records below; the two sources can only agree
  // while both places hold the same numbers.
  const std::array<double, 6> angles{120, 30, 40, 20, 0, 0};
  {
    JournalOpen r = Journal::open(journalPathIn(dir_.path().string()), clock);
    ASSERT_EQ(r.status, JournalStatus::Ok) << r.message;
    Journal& j = *r.journal;
    ASSERT_TRUE(j.startRun({"TARVO", dir_.path().string(), true, {}}));
    // Four steps with four outcomes: only the two marked Done, NRM and AF20, count as measured and
    // may appear in the plot.
    saveStep(j, "J1", "NRM", {10, 2, 6}, angles, SaveState::Done);
    clock.advance(60);
    saveStep(j, "J1", "AF10", {9, 2, 5}, angles, std::nullopt);  // killed
    clock.advance(60);
    saveStep(j, "J1", "AF15", {9, 2, 5}, angles, SaveState::Failed);  // not saved
    clock.advance(60);
    saveStep(j, "J1", "AF20", {5, -1, 2}, angles, SaveState::Done);
    clock.advance(60);
  }
  auto recordOf = [](const std::string& note, float x, float y, float z) {
    return dataRecord({.specimen = {"J1", note, 120, 30, 40, 20}, .x = x, .y = y, .z = z});
  };
  // Holds just the two steps whose save was done, so AF20 is the second step here although it was
  // the fourth put in the journal.
  std::string tk4 = dataFile(recordOf("NRM", 10, 2, 6) + recordOf("AF20", 5, -1, 2));
  // The tilt-corrected directions come from the angles also when the run kept none.
  std::string fromJournal = dir_.file("j.svg"), fromFile = dir_.file("f.svg");
  Outcome j = run({"j1", "-o", fromJournal, "--system", "tilt"});
  ASSERT_EQ(j.status, 0) << j.err;
  Outcome f = run({"J1", tk4, "-o", fromFile, "--system", "tilt"});
  ASSERT_EQ(f.status, 0) << f.err;
  std::string text = slurp(fromJournal);
  EXPECT_NE(text.find("J1 - tilt-corrected system - 2026-12-25"), std::string::npos);
  EXPECT_EQ(text.find("AF10"), std::string::npos);  // never saved
  EXPECT_EQ(text.find("AF15"), std::string::npos);  // its Save failed
  // The same steps, the same directions and intensities on every plot.
  auto stepTitles = [](const std::string& svg) {
    // Cuts each title from its opening tag up to the closing one. The opening tag stays in the
    // string, which does no harm as both lists are cut alike.
    std::vector<std::string> titles;
    for (auto at = svg.find("<title>step "); at != std::string::npos;
         at = svg.find("<title>step ", at + 1))
      titles.push_back(svg.substr(at, svg.find("</title>", at) - at));
    return titles;
  };
  std::vector<std::string> fromJ = stepTitles(text), fromF = stepTitles(slurp(fromFile));
  // Two empty lists would compare equal and the test would pass with nothing compared.
  ASSERT_FALSE(fromJ.empty());
  EXPECT_EQ(fromJ, fromF);
}

// The journal's kept fits drawn: a specimen's standing interpretation over its plots, a run
// asked for instead, one that gives no fit refused; a site's kept directions with their
// mean; the fully corrected system where the journal holds its directions.
TEST_F(PlotCommandTest, FitsAndSitesFromTheJournal) {
  VirtualClock clock;
  clock.setUtc(1798174512.0);
  {
    JournalOpen r = Journal::open(journalPathIn(dir_.path().string()), clock);
    ASSERT_EQ(r.status, JournalStatus::Ok) << r.message;
    Journal& j = *r.journal;
    ASSERT_TRUE(j.startRun({"TARVO", dir_.path().string(), true, {}}));
    const std::array<double, 6> angles{120, 30, 0, 0, 0, 0};
    for (const char* name : {"J1", "J2"})
      for (auto [note, k] : {std::pair{"NRM", 1.0}, {"AF10", 0.8}, {"AF20", 0.5}, {"AF40", 0.2}}) {
        // From AF10 on the vectors are multiples of (9, 2, 6), for example (7.2, 1.6, 4.8) at 0.8,
        // so they lie on one line through the origin. NRM gets 3 more in x, giving (12, 2, 6),
        // which puts it off that line and gives the plane fit below a second direction.
        saveStep(j, name, note, {9 * k + (k == 1 ? 3 : 0), 2 * k, 6 * k}, angles);
        clock.advance(60);
      }
    // These directions are set by hand, not fitted to the steps above. The two declinations differ
    // so that the site has a mean to form, and both are kept in the geographic system only.
    for (auto [name, dec] : {std::pair{"J1", 10.0}, {"J2", 20.0}}) {
      Interpretation i;
      i.specimen = name;
      i.dataFile = "A.TK4";
      i.system = CoordinateSystem::Geographic;
      i.firstNote = "AF10";
      i.lastNote = "AF40";
      i.n = 3;
      i.dec = dec;
      i.inc = 40;
      ASSERT_TRUE(j.addInterpretation(i));
    }
    // The runs below read the journal from its path, so the test stops here if the added entries
    // were not flushed.
    ASSERT_TRUE(j.flushWaiting());
  }
  Outcome kept = run({"J1", "-o", dir_.file("kept.svg"), "--system", "geographic"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  std::string svg = slurp(dir_.file("kept.svg"));
  EXPECT_NE(svg.find("Fit: line AF10..AF40 (standing interpretation)"), std::string::npos);
  // The search text ends before the attribute's value does, so it counts both of the fit's lines
  // whatever their endings.
  EXPECT_EQ(count(svg, "data-plot=\"zijderveld-fit-"), 2);
  // In the specimen system J1 has no kept fit: none drawn.
  ASSERT_EQ(run({"J1", "-o", dir_.file("none.svg")}).status, 0);
  EXPECT_EQ(slurp(dir_.file("none.svg")).find("Fit: "), std::string::npos);

  // The range asks for a fit of its own, and the caption must name --steps as its source instead
  // of the standing interpretation.
  Outcome plane = run({"J1", "-o", dir_.file("plane.svg"), "--steps", "NRM..AF40", "--kind",
                       "plane", "--system", "geographic"});
  ASSERT_EQ(plane.status, 0) << plane.err;
  EXPECT_NE(slurp(dir_.file("plane.svg")).find("Fit: plane NRM..AF40 (--steps), pole Dec"),
            std::string::npos);
  // A range of one step gives nothing to fit, and then even the plain plot is not written.
  Outcome one = run({"J1", "-o", dir_.file("one.svg"), "--steps", "AF40..AF40"});
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.err.find("no fit, nothing written"), std::string::npos) << one.err;
  EXPECT_FALSE(fs::exists(dir_.file("one.svg")));

  // No system is named, yet the title must say geographic: that is the site plot's system here,
  // unlike the specimen plot's.
  Outcome site = run({"--site", "A", "-o", dir_.file("site.svg")});
  ASSERT_EQ(site.status, 0) << site.err;
  std::string siteSvg = slurp(dir_.file("site.svg"));
  EXPECT_EQ(count(siteSvg, "data-plot=\"site-specimen\""), 2);
  EXPECT_NE(siteSvg.find("data-plot=\"site-alpha95\""), std::string::npos);
  EXPECT_NE(siteSvg.find("Site A - geographic system"), std::string::npos);
  // Both interpretations were kept in the geographic system, so the site has no direction in this
  // one.
  Outcome lone = run({"--site", "A", "-o", dir_.file("s.svg"), "--system", "specimen"});
  EXPECT_EQ(lone.status, 1);
  EXPECT_NE(lone.err.find("nothing written"), std::string::npos) << lone.err;
  // A site and a specimen name together are bad usage, hence 2 and not 1.
  EXPECT_EQ(run({"--site", "A", "J1", "-o", dir_.file("s.svg")}).status, 2);

  // The journal keeps no fully corrected direction for these steps: none to plot.
  Outcome full = run({"J1", "-o", dir_.file("full.svg"), "--system", "full"});
  EXPECT_EQ(full.status, 1) << full.err;
  EXPECT_NE(full.err.find("no fully corrected direction"), std::string::npos) << full.err;
}

}  // namespace
}  // namespace tarvo
