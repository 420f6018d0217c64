/*
 * Feeds parseQualitySettings good and bad text directly, then runs readQualitySettings against a
 * temporary folder holding no file, something unreadable and a real file. The bad cases compare
 * whole notices, so a change of wording in the parser must be made here too. The last test sends
 * the default text back through the parser.
 */
#include "quality/quality_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/temp_dir.h"

namespace tarvo {
namespace {

TEST(QualitySettings, ReadsNamesValuesAndComments) {
  // One text covers a full comment line, a trailing comment, indentation, missing spaces around
  // the equals sign, a CR LF end and an empty line. max_precision is left out to show that an
  // unnamed setting keeps its default.
  const QualitySettingsRead r = parseQualitySettings(
      "# lab limits\n"
      "max_departure = 4.5   # tighter\n"
      "  auto_remeasure=1\r\n"
      "\n"
      "max_tries = 5\n"
      "weak_factor = 20\n",
      "TARVO.QCF");
  // front() is evaluated only when the check fails, and then the list is not empty.
  EXPECT_TRUE(r.notices.empty()) << r.notices.front();
  EXPECT_DOUBLE_EQ(r.settings.maxDepartureDeg, 4.5);
  EXPECT_TRUE(r.settings.autoRemeasure);
  EXPECT_EQ(r.settings.maxTries, 5);
  EXPECT_DOUBLE_EQ(r.settings.weakFactor, 20);
  EXPECT_DOUBLE_EQ(r.settings.maxPrecision, QualitySettings{}.maxPrecision);
}

TEST(QualitySettings, BadValuesNamedWithTheFileAndTheDefaultUsed) {
  // Each text must give exactly one notice and leave max_departure and max_tries at their
  // defaults. The leading newline in one case proves that empty lines are counted; the drift case
  // has no line number because it concerns two settings together.
  struct Case {
    const char* text;
    const char* notice;
  } cases[] = {
      {"max_departure = abc", "### Q.CFG line 1: max_departure = \"abc\" is not a number; 5 used"},
      {"max_departure = 0", "### Q.CFG line 1: max_departure = \"0\" is outside 0.1 to 90; 5 used"},
      {"max_tries = 2.5", "### Q.CFG line 1: max_tries = \"2.5\" is not a whole number; 3 used"},
      {"auto_remeasure = 2", "### Q.CFG line 1: auto_remeasure = \"2\" is outside 0 to 1; 0 used"},
      {"max_departure = nan", "### Q.CFG line 1: max_departure = \"nan\" is not a number; 5 used"},
      {"max_departure =", "### Q.CFG line 1: max_departure = \"\" is not a number; 5 used"},
      {"\nmax_departure 4", "### Q.CFG line 2: \"max_departure 4\" is no name = value"},
      {"max_deparure = 4", "### Q.CFG line 1: unknown setting \"max_deparure\""},
      {"drift_history = 4", "### Q.CFG: drift_min_history 5 is above drift_history 4; 4 used"},
  };
  for (const Case& c : cases) {
    const QualitySettingsRead r = parseQualitySettings(c.text, "Q.CFG");
    // Stops the test here on a wrong count, as the next line reads the first notice.
    ASSERT_EQ(r.notices.size(), 1u) << c.text;
    EXPECT_EQ(r.notices[0], c.notice);
    EXPECT_DOUBLE_EQ(r.settings.maxDepartureDeg, 5);
    EXPECT_EQ(r.settings.maxTries, 3);
  }
}

TEST(QualitySettings, FileMissingUnreadableOrGivenAndLeftAsItIs) {
  TempDir dir;
  EXPECT_TRUE(readQualitySettings(dir.path().string()).notices.empty());

  const std::string path = (dir.path() / kQualityFileName).string();
  // The path exists but is no readable file, which must give a notice, unlike a missing one.
  std::filesystem::create_directory(path);  // a folder where the file should be
  QualitySettingsRead r = readQualitySettings(dir.path().string());
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_NE(r.notices[0].find(path), std::string::npos);
  std::filesystem::remove(path);

  const std::string text = "max_precision = 300\n";
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read.
  std::ofstream(path) << text;
  r = readQualitySettings(dir.path().string());
  ASSERT_EQ(r.notices.size(), 1u);
  // rfind from position 0 asks whether the notice starts with this text.
  EXPECT_EQ(r.notices[0].rfind("### " + path + " line 1: max_precision", 0), 0u);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

TEST(QualitySettings, DefaultFileReadsBackAsTheDefaults) {
  const QualitySettingsRead r = parseQualitySettings(defaultQualityFileText(), "X");
  EXPECT_TRUE(r.notices.empty());
  const QualitySettings d;
  EXPECT_EQ(r.settings.maxTries, d.maxTries);
  EXPECT_EQ(r.settings.autoRemeasure, d.autoRemeasure);
  EXPECT_DOUBLE_EQ(r.settings.calibrationMaxAgeDays, d.calibrationMaxAgeDays);
}

}  // namespace
}  // namespace tarvo
