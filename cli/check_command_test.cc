#include "cli/check_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "output/data_record.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

Outcome check(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = runCheckCommand(args, out, err);
  return {status, out.str(), err.str()};
}

std::string record(const char* name, const char* note, float lineationTrend = 0) {
  SpecimenInfo s;
  s.name = name;
  s.demagNote = note;
  s.foliationAzimuth = 30;
  s.foliationDip = 40;
  s.lineationTrend = lineationTrend;
  MagnetizationResult r;
  r.X = 1.5f;
  return buildDataRecord(s, r, -3, {12, 0, 12, 90});
}

std::string write(const TempDir& dir, const char* name, const std::string& bytes) {
  std::string path = (dir.path() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(CheckCommand, NamesTheReadersThatMisreadAndWhy) {
  TempDir dir("check-cli");
  std::string good = write(dir, "GOOD.TK4", record("S1", "NRM") + record("S1", "A10"));
  Outcome ok = check({good});
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_NE(ok.out.find("PmagPy              reads every record right"), std::string::npos)
      << ok.out;

  std::string bad =
      write(dir, "BAD.TK4", record("S1", "NRM") + record("S1", "AF20", 200) + record("S1", "A10"));
  Outcome b = check({good, bad});
  EXPECT_EQ(b.status, 1);
  EXPECT_NE(b.out.find("rejects the whole file: note \"AF20\": level read as \"F20\""),
            std::string::npos)
      << b.out;
  EXPECT_NE(b.out.find("misreads it: bedding dip read as 200 (it is 40)"), std::string::npos);
  EXPECT_NE(b.out.find("PmagPy              rejects the whole file (record 2)"), std::string::npos);
  EXPECT_NE(b.out.find("misreads 1, drops 0 of 3 records; takes every specimen as 10 cm3"),
            std::string::npos);
}

TEST(CheckCommand, BadUsageAndFilesThatAreNoDataFiles) {
  TempDir dir("check-cli");
  std::string one = record("S1", "A10");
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
  EXPECT_EQ(help.out.rfind("Usage: tarvo check", 0), 0u);
}

}  // namespace
}  // namespace tarvo
