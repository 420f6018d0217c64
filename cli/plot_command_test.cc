#include "cli/plot_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "journal/journal.h"
#include "output/data_record.h"
#include "platform/file_io.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

std::string record(const std::string& name, const std::string& note, float x, float y, float z,
                   float angle1 = 0) {
  SpecimenInfo info;
  info.name = name;
  info.demagNote = note;
  info.specimenAngle1 = angle1;
  MagnetizationResult r;
  r.X = x;
  r.Y = y;
  r.Z = z;
  return buildDataRecord(info, r, -4, {12, 0, 12, 90});
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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
  std::string dataFile(const std::string& bytes, const std::string& name = "RUN.TK4") {
    std::ofstream(dir_.file(name), std::ios::binary) << bytes;
    return dir_.file(name);
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_{"plot-cli"};
  VirtualClock clock_;
};

TEST_F(PlotCommandTest, PlotsTheNamedSpecimensRecordsInFileOrder) {
  std::string tk4 = dataFile(record("S1", "NRM", 4, 0, 1) + record("S2", "NRM", 1, 1, 1) +
                             record("S1", "AF10", 2, 0, 0.5f) + record("S1", "ODD", 1, 0, 0));
  std::string svg = dir_.file("s1.svg");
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
  std::string tk4 = dataFile(record("S1", "NRM", 4, 0, 1));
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
  clearFileCallFailure();
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("s1.svg cannot be written"), std::string::npos) << o.err;
  EXPECT_EQ(entries(), (std::vector<std::string>{"RUN.TK4", "taken"}));  // no temporary left
  EXPECT_TRUE(fs::is_empty(dir_.file("taken")));
}

TEST_F(PlotCommandTest, BadInputTable) {
  std::string empty = dataFile("", "EMPTY.TK4");
  std::string one = dataFile(record("S1", "NRM", 4, 0, 1) + record("S1", "AF5", 0, 0, 0), "A.TK4");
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
  };
  for (const Case& c : cases) {
    fs::remove(dir_.file("x.svg"));
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "x.svg") a = dir_.file("x.svg");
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
  std::string tk4 = dataFile(record("S1", "NRM", 4, 0, 1) + record("A/B", "NRM", 1, 1, 1, 30) +
                             record("S1", "AF10", 2, 0, 0.5f));
  fs::create_directory(dir_.file("out"));
  Outcome o = run({"--all", dir_.file("out"), tk4, "--system", "geographic"});
  // S1 was not oriented: said, and no file for it.
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("S1: step 1 NRM: no geographic direction"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, dir_.file("out/A_B.svg") + "\n");
  EXPECT_TRUE(fs::exists(dir_.file("out/A_B.svg")));
  EXPECT_FALSE(fs::exists(dir_.file("out/S1.svg")));
  Outcome specimen = run({"--all", dir_.file("out"), tk4});
  EXPECT_EQ(specimen.status, 0) << specimen.err;
  EXPECT_TRUE(fs::exists(dir_.file("out/S1.svg")));
}

TEST_F(PlotCommandTest, FromTheJournalTheSavedResultsInTimeOrder) {
  VirtualClock clock;
  clock.setUtc(1798174512.0);  // 2026-12-25
  {
    JournalOpen r = Journal::open(journalPathIn(dir_.path().string()), clock);
    ASSERT_EQ(r.status, JournalStatus::Ok) << r.message;
    Journal& j = *r.journal;
    ASSERT_TRUE(j.startRun({"TARVO", dir_.path().string(), true, {}}));
    struct Step {
      const char* note;
      double dec, inc, mantissa;
      bool saved;
    } steps[] = {{"NRM", 10, 40, 5, true}, {"AF10", 20, 30, 3, false}, {"AF20", 30, 20, 2, true}};
    for (const Step& s : steps) {
      SpecimenStart start;
      start.name = "J1";
      start.note = s.note;
      RowId id = 0;
      ASSERT_TRUE(j.startSpecimen(start, id));
      ResultEvent res{id, 1, 1, 1, -3, s.mantissa, 1, 0, {}, {}};
      res.dec = {s.dec, std::nullopt, std::nullopt, std::nullopt};
      res.inc = {s.inc, std::nullopt, std::nullopt, std::nullopt};
      RowId result = 0;
      ASSERT_TRUE(j.addResult(res, result));
      ASSERT_TRUE(j.setSpecimenState(id, s.saved ? SpecimenState::Saved : SpecimenState::Killed));
      clock.advance(60);
    }
  }
  std::string svg = dir_.file("j1.svg");
  Outcome o = run({"j1", "-o", svg});
  EXPECT_EQ(o.status, 0) << o.err;
  std::string text = slurp(svg);
  EXPECT_NE(text.find("J1 - specimen system - 2026-12-25"), std::string::npos);
  EXPECT_NE(text.find("step 1 NRM: D 10.0 I 40.0 M 5.000E-03 A/m"), std::string::npos);
  EXPECT_NE(text.find("step 2 AF20: D 30.0 I 20.0 M 2.000E-03 A/m"), std::string::npos);
  EXPECT_EQ(text.find("AF10"), std::string::npos);  // never saved
}

}  // namespace
}  // namespace tarvo
