/*
 * Runs the command in-process against a temporary folder and checks its status, its output and
 * what the journal then holds. The fixture supplies the folder, a virtual clock, a small data file
 * and, on request, a journal. The first two tests fit steps from the data file; the last fills a
 * journal, saves fits over one another and takes the site mean from them.
 */
#include "cli/fit_command.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "journal/journal.h"
#include "tests/data_records.h"
#include "tests/journal_steps.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

// A plain split at commas that knows no quotes, enough for the values used here. An empty cell at
// the very end is lost, and the last cell keeps its line ending.
std::vector<std::string> csvCells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream s(line);
  for (std::string c; std::getline(s, c, ',');) cells.push_back(c);
  return cells;
}

class FitCommandTest : public ::testing::Test {
 protected:
  // The temporary folder serves as the host folder, so the journal the command looks for is the
  // one journal() makes.
  Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = runFitCommand(args, dir_.path().string(), clock_, out, err);
    return {status, out.str(), err.str()};
  }
  // S1: a soft part gone by AF10, then a hard one, (2, 1, 2), decaying to the origin. Z1 has
  // a zero vector among its steps.
  std::string series() {
    // From AF10 on, S1 is (2, 1, 2) times 2, 1 and 0.5, exactly on a line through the origin; NRM
    // lies off it. The records carry no orientation, so S1 has vectors in the specimen system
    // only.
    std::string bytes = stepRecord("S1", "NRM", 6, 1, 1) + stepRecord("S1", "AF10", 4, 2, 4) +
                        stepRecord("S1", "AF20", 2, 1, 2) + stepRecord("S1", "AF40", 1, 0.5, 1) +
                        stepRecord("Z1", "NRM", 1, 2, 3) + stepRecord("Z1", "AF10", 0, 0, 0) +
                        stepRecord("Z1", "AF20", 1, 1, 1);
    std::ofstream(dir_.file("RUN.TK4"), std::ios::binary) << bytes;
    return dir_.file("RUN.TK4");
  }
  // Opens the journal on the first call and hands out the same one afterwards. The checks are
  // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  std::optional<Journal*> journal() {
    if (!journal_) {
      JournalOpen r = Journal::open(journalPathIn(dir_.path().string()), clock_);
      EXPECT_EQ(r.status, JournalStatus::Ok) << r.message;
      journal_ = std::move(r.journal);
      EXPECT_TRUE(journal_->startRun({"TARVO", dir_.path().string(), true, {}}));
    }
    return journal_.get();
  }

  // Members are destroyed in reverse order, so the journal goes before the clock and the folder it
  // uses.
  TempDir dir_{"fit-cli"};
  VirtualClock clock_;
  std::unique_ptr<Journal> journal_;
};

TEST_F(FitCommandTest, FitsTheNamedRunAsCsv) {
  std::string file = series();
  // The name and both steps are spelled differently from the records on purpose: "s1" must find
  // S1, "AF 10" matches by text and "A40" by treatment. The cells below must show the records' own
  // spelling.
  Outcome o = run({"s1", file, "--steps", "AF 10..A40", "--kind", "anchored", "--csv"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::stringstream lines(o.out);
  std::string head, row;
  std::getline(lines, head);
  std::getline(lines, row);
  EXPECT_EQ(head.substr(0, 42), "specimen,kind,system,first,last,n,dec,inc,");
  std::vector<std::string> c = csvCells(row);
  ASSERT_GE(c.size(), 13u) << row;
  EXPECT_EQ(c[0], "S1");
  EXPECT_EQ(c[1], "anchored");
  EXPECT_EQ(c[2], "specimen") << "not oriented: the specimen system";
  EXPECT_EQ(c[3], "AF10");
  EXPECT_EQ(c[4], "AF40");
  EXPECT_EQ(c[5], "3");
  // The vector (2, 1, 2) has length 3, so its declination is atan2(1, 2), about 26.6 degrees, and
  // its inclination asin(2/3), about 41.8. The table further down shows the same two figures.
  EXPECT_NEAR(std::stod(c[6]), std::atan2(1, 2) * 180 / M_PI, 1e-3);
  EXPECT_NEAR(std::stod(c[7]), std::asin(2.0 / 3) * 180 / M_PI, 1e-3);
  EXPECT_NEAR(std::stod(c[8]), 0, 1e-3);
  EXPECT_EQ(c[9], "");  // no DANG for an anchored line
  // The row was cut at the line feed, so its last cell still holds the carriage return of the CSV
  // line ending.
  EXPECT_EQ(c[10] + " " + c[11] + " " + c[12], "10 40 mT\r");

  Outcome table = run({"S1", file, "--steps", "AF10..AF40"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("S1         line      specimen    AF10..AF40       3   26.6   41.8   "
                           "0.0   0.0\n"),
            std::string::npos)
      << table.out;
}

TEST_F(FitCommandTest, BadInputSaysWhyAndSavesNothing) {
  std::string file = series();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // Status 1 marks input that was understood but gives no fit, and 2 bad usage or a step or source
  // that was not found. The last case needs a folder without a journal, so this test must not call
  // journal().
  for (const Case& c : {
           Case{{"S1", file, "--steps", "AF10..AF10"}, 1, "a line takes at least 2 steps"},
           Case{{"S1", file, "--steps", "AF10..AF40", "--kind", "plane"},
                1,
                "the steps lie on one line"},
           Case{{"Z1", file, "--steps", "NRM..AF20"}, 1, "step AF10 is a zero vector"},
           Case{{"S1", file, "--system", "geographic"},
                1,
                "step NRM has no geographic vector: the specimen was not oriented"},
           Case{{"S1", file, "--steps", "AF5..AF40"}, 2, "no step AF5 among S1's: NRM, AF10"},
           Case{{"S1", file, "--steps", "AF40..AF10"}, 2, "no step AF10 at or after AF40"},
           Case{{"S1", file, "--steps", "AF10"}, 2, "--steps takes FIRST..LAST"},
           Case{{"S1", file, "--kind", "circle"}, 2, "--kind takes line, anchored"},
           Case{{"S1", file, "--comment", "x"}, 2, "--comment goes with --save"},
           Case{{}, 2, "which specimen?"},
           Case{{"S1", "--site", "A"}, 2, "--site takes the kept interpretations"},
           Case{{"NOPE", file}, 1, "no step of specimen NOPE"},
           Case{{"S1", dir_.file("MISSING.TK4")}, 2, "cannot be read: no such file"},
           Case{{"S1"}, 2, "no journal in this folder"},  // bad input, as everywhere
       }) {
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    // A refused command leaves `out` empty, so a script never reads half a result.
    EXPECT_EQ(o.out, "");
  }
  Outcome o = run({"S1", file, "--steps", "AF10..AF10", "--save"});
  EXPECT_NE(o.err.find("no fit, nothing saved"), std::string::npos) << o.err;
  // A fit that fails must return before the journal is opened for writing, which would leave a new
  // file behind.
  EXPECT_FALSE(std::ifstream(journalPathIn(dir_.path().string())).good());
  EXPECT_NE(run({"--help"}).out.find("usage: tarvo fit"), std::string::npos);
}

TEST_F(FitCommandTest, SavedFitsSupersedeAndMakeTheSiteMean) {
  Journal& j = **journal();
  // Saved with each step, these make the specimens oriented, and the geographic default expected
  // below rests on that.
  const std::array<double, 6> angles{120, 30, 0, 0, 0, 0};
  for (const char* name : {"J1", "J2"}) {
    for (auto [note, xyz] : {std::pair{"NRM", std::array<double, 3>{10, 2, 6}},
                             {"AF10", {6, 1, 4}},
                             {"AF20", {3, 0.5, 2}}}) {
      // The file's name is what gives the site its name, SITEA, under the default naming.
      saveStep(j, name, note, xyz, angles, SaveState::Done, "SITEA.TK4");
      clock_.advance(60);
    }
  }
  // Closes the test's own journal before the command opens the same file itself.
  journal_.reset();

  // A site of one specimen has no mean.
  ASSERT_EQ(run({"J1", "--steps", "NRM..AF20", "--save", "--comment", "all of it"}).status, 0);
  Outcome one = run({"--site", "SITEA"});
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.err.find("at least 2 specimens, the site has 1; no mean"), std::string::npos)
      << one.err;

  // Same specimen and system as the first save, so this one supersedes it although the kind and
  // the run differ.
  Outcome saved = run({"J1", "--steps", "AF10..AF20", "--kind", "origin", "--save"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_NE(saved.out.find("geographic"), std::string::npos) << "oriented: geographic";
  ASSERT_EQ(run({"J2", "--steps", "AF10..AF20", "--kind", "anchored", "--save"}).status, 0);

  JournalOpen r = Journal::openReadOnly(journalPathIn(dir_.path().string()));
  ASSERT_EQ(r.status, JournalStatus::Ok);
  // The true includes superseded interpretations: two of J1 and one of J2, three in all.
  std::vector<Interpretation> all = r.journal->interpretations({}, true);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].comment, "all of it");
  EXPECT_EQ(all[0].supersededBy, all[1].id);
  EXPECT_EQ(all[1].kind, FitKind::Origin);
  EXPECT_EQ(all[1].system, CoordinateSystem::Geographic);
  EXPECT_EQ(all[1].dataFile, "SITEA.TK4");

  // AF10, (6, 1, 4), is twice AF20, (3, 0.5, 2), so the origin fit of J1 and the anchored fit of
  // J2 point the same way. N is 2 because the superseded fit of J1 is left out. The lower-case
  // name must find the site as well.
  Outcome mean = run({"--site", "sitea", "--csv"});
  ASSERT_EQ(mean.status, 0) << mean.err;
  std::string row = mean.out.substr(mean.out.find('\n') + 1);
  std::vector<std::string> c = csvCells(row);
  ASSERT_GE(c.size(), 10u);
  EXPECT_EQ(c[1], "geographic");
  EXPECT_EQ(c[2], "2");
  // Both specimens hold the same steps: one direction, R = N.
  EXPECT_NEAR(std::stod(c[5]), all[1].dec, 1e-6);
  EXPECT_NEAR(std::stod(c[9]), 2, 1e-9);
  // The fits were all kept in the geographic system, so this one has no members and no mean.
  Outcome specimenSystem = run({"--site", "SITEA", "--system", "specimen"});
  EXPECT_EQ(specimenSystem.status, 1);
}

}  // namespace
}  // namespace tarvo
