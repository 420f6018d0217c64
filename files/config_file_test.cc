#include "files/config_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/config_line.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// The defaults go on top of a freshly built InstrumentConfig because setNewConfigurationDefaults
// leaves some fields alone. The low-speed phase, for one, keeps what it had, so the 0 expected for
// it in a new file comes from the struct's initial value.
InstrumentConfig newFileConfig() {
  InstrumentConfig c;
  setNewConfigurationDefaults(c);
  return c;
}

// Distinct values that six significant digits hold exactly.
InstrumentConfig sampleConfig() {
  // Holder type 1 and speed 1 are there to reach the derived values: the holder sets holderReady,
  // and the speed makes the low-speed pair the active one. The two gains and the two phases
  // differ, so a test can tell which pair was taken. The orientation set 12, 90, 12, 0 is one the
  // reader accepts as legal.
  InstrumentConfig c;
  c.serialPort = 2;
  c.orientationParams = {12, 90, 12, 0};
  c.specimenVolume = 10.8f;
  c.standardMagnetization = 12.5f;
  c.standardVolume = 8.25f;
  c.holderType = 1;
  c.specimenShape = 1;
  c.rotationSpeed = 1;
  c.gainHigh = 6.8f;
  c.phaseHigh = -38.19f;
  c.gainLow = 7.125f;
  c.phaseLow = -40.5f;
  c.standardHolderRemanence = {1.5e-3f, -2.25e-4f};
  c.autoHolderRemanence = {{{1e-5f, 2e-5f}, {-3e-5f, 4e-5f}, {5e-5f, -6e-5f}}};
  return c;
}

// The text has to end in CR LF, since pos moves to two past each pair found. For "a" CR LF "b" CR
// LF, six characters, pos goes 0, 3, 6 and the loop stops with two lines and no empty third.
std::vector<std::string> splitCrLf(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

// A count below the number of lines cuts the text after a whole line, CR LF included; a larger
// count is limited to the lines there are.
std::string joinLines(const std::vector<std::string>& lines, size_t count) {
  std::string s;
  for (size_t i = 0; i < count && i < lines.size(); ++i) s += lines[i] + "\r\n";
  return s;
}

// The whole text is compared, so a changed label or a shifted blank fails here even where the
// reader would not mind. The 74 leaves out the CR LF, so a stored line takes 76 bytes.
TEST(ConfigFile, NewFileByteForByte) {
  const std::string pair0 = "  0.00000E+00  0.00000E+00";
  std::string expected =
      configLine("  1", "Serial Communication Port Number [ 1 / 2 ]") +
      configLine("  0    0    0    0", "Orientation Parameters") +
      configLine("  0.00", "Specimen Volume") +
      configLine("  0.00    0.00", "Calibration Standard Magnetization and Volume") +
      configLine("  2", "Holder Type: 0-Auto  1-SemiAuto  2-Manual") +
      configLine("  0", "Specimen Type: 0-Cylinder  1-Cube") +
      configLine("  0", "Speed of Rotation: 0-High  1-Low") +
      configLine("  1.00000E+00  0.00000E+00", "Gain and Phase for High Speed") +
      configLine("  1.00000E+00  0.00000E+00", "Gain and Phase for Low Speed") +
      configLine(pair0, "Standard Holder Remanent Values") +
      configLine(pair0, "Auto Holder Remanent Values - P1") +
      configLine(pair0, "Auto Holder Remanent Values - P2") +
      configLine(pair0, "Auto Holder Remanent Values - P3");
  EXPECT_EQ(formatConfiguration(newFileConfig()), expected);
  for (const std::string& l : splitCrLf(expected)) EXPECT_EQ(l.size(), 74u);
}

// The four parameters take 3 columns each with 2 blanks between them, 4 * 3 + 3 * 2 = 18. The gain
// line is two numbers of 13 columns and 3 blanks, 29 in all, which puts its label at column 30.
TEST(ConfigFile, ValuesInTheirColumns) {
  std::vector<std::string> lines = splitCrLf(formatConfiguration(sampleConfig()));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0].substr(0, 3), "  2");
  EXPECT_EQ(lines[1].substr(0, 18), " 12   90   12    0");
  EXPECT_EQ(lines[2].substr(0, 6), " 10.80");
  EXPECT_EQ(lines[3].substr(0, 14), " 12.50    8.25");
  EXPECT_EQ(lines[7].substr(0, 29), "  6.80000E+00 -3.81900E+01   ");
}

// Floats are compared exactly: -38.19 is written as -3.81900E+01 and has to come back as the same
// float. Comparing the two texts at the end covers all thirteen lines once more as a save would
// write them.
TEST(ConfigFile, RoundTripKeepsEveryValueAndSetsTheDerivedOnes) {
  InstrumentConfig written = sampleConfig();
  InstrumentConfig read;
  bool holderReady = false;
  ASSERT_EQ(parseConfiguration(formatConfiguration(written), read, holderReady),
            ConfigLoadStatus::Ok);
  EXPECT_EQ(read.serialPort, 2);
  EXPECT_EQ(read.enteredOrientationParams, written.orientationParams);
  EXPECT_EQ(read.orientationParams, written.orientationParams);
  EXPECT_FALSE(read.orientationIllegal);
  EXPECT_EQ(read.specimenVolume, written.specimenVolume);
  EXPECT_EQ(read.standardMagnetization, written.standardMagnetization);
  EXPECT_EQ(read.standardVolume, written.standardVolume);
  EXPECT_EQ(read.holderType, 1);
  EXPECT_TRUE(holderReady);  // the semi-automatic holder
  EXPECT_EQ(read.specimenShape, 1);
  EXPECT_EQ(read.rotationSpeed, 1);
  EXPECT_EQ(read.gainHigh, written.gainHigh);
  EXPECT_EQ(read.phaseHigh, written.phaseHigh);
  EXPECT_EQ(read.gainLow, written.gainLow);
  EXPECT_EQ(read.phaseLow, written.phaseLow);
  // Speed 1: the active pair is that of line 9.
  EXPECT_EQ(read.activeGain, written.gainLow);
  EXPECT_EQ(read.activePhase, written.phaseLow);
  EXPECT_EQ(read.standardHolderRemanence, written.standardHolderRemanence);
  EXPECT_EQ(read.autoHolderRemanence, written.autoHolderRemanence);
  EXPECT_EQ(formatConfiguration(read), formatConfiguration(written));
}

TEST(ConfigFile, FileCutAfterLineNineKeepsWhatWasRead) {
  std::vector<std::string> lines = splitCrLf(formatConfiguration(sampleConfig()));
  InstrumentConfig c;
  c.standardHolderRemanence = {7, 7};  // as before the load
  bool holderReady = false;
  EXPECT_EQ(parseConfiguration(joinLines(lines, 9), c, holderReady), ConfigLoadStatus::Damaged);
  EXPECT_EQ(c.serialPort, 2);
  EXPECT_EQ(c.orientationParams, (std::array<float, 4>{12, 90, 12, 0}));
  EXPECT_EQ(c.specimenVolume, 10.8f);
  EXPECT_EQ(c.phaseHigh, -38.19f);
  EXPECT_EQ(c.activeGain, 7.125f);
  EXPECT_EQ(c.standardHolderRemanence, (ComponentPair{7, 7}));
  // The new file made from it then forces port, gains and holder type.
  setNewConfigurationDefaults(c);
  // Port 2, holder type 1 and the gains 6.8 and 7.125 give way to the built-in values, and the
  // active gain follows. The phase and the shape read from the cut file stay.
  EXPECT_EQ(c.serialPort, 1);
  EXPECT_EQ(c.gainHigh, 1);
  EXPECT_EQ(c.gainLow, 1);
  EXPECT_EQ(c.activeGain, 1);
  EXPECT_EQ(c.holderType, 2);
  EXPECT_EQ(c.phaseLow, -40.5f);
  EXPECT_EQ(c.specimenShape, 1);
}

TEST(ConfigFile, DamagedTexts) {
  std::string good = formatConfiguration(sampleConfig());
  std::vector<std::string> lines = splitCrLf(good);
  // Exchanges one line in a copy of the good text, so the other twelve stay valid and a Damaged
  // result has to come from line `i`.
  auto withLine = [&](size_t i, const std::string& text) {
    std::vector<std::string> l = lines;
    l[i] = text;
    return joinLines(l, l.size());
  };
  // Blanks replace the line ends one for one, so the values are all still present but stand in a
  // single line.
  std::string oneLine = good;
  for (char& ch : oneLine) {
    if (ch == '\r' || ch == '\n') ch = ' ';
  }
  std::string binary;
  // 37 is odd, so i * 37 modulo 256 passes through all 256 byte values before it repeats, NUL, CR
  // and LF among them, and the input is the same in each run.
  for (int i = 0; i < 2000; ++i) binary += static_cast<char>((i * 37) & 0xff);
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"twelve lines", joinLines(lines, 12)},
      {"no line ends", oneLine},
      {"binary", binary},
      {"a NUL in a label", withLine(4, "  1 Holder\0Type" + std::string(1, '\0'))},
      {"letters for a number", withLine(2, "abc   Specimen Volume")},
      {"one of two numbers", withLine(3, " 12.50    Calibration Standard")},
      {"a line without numbers", withLine(6, "")},
      {"a float too large", withLine(2, "1e40 Specimen Volume")},
      {"a lone percent sign", withLine(2, "% Specimen Volume")},
      {"a long line of junk", std::string(200000, 'x')},
  };
  for (const Case& c : cases) {
    InstrumentConfig cfg;
    bool holderReady = false;
    // Just the status is checked, because values read before the bad line may already be in cfg.
    EXPECT_EQ(parseConfiguration(c.text, cfg, holderReady), ConfigLoadStatus::Damaged) << c.what;
  }
}

TEST(ConfigFile, TolerantReading) {
  std::string good = formatConfiguration(sampleConfig());
  std::vector<std::string> lines = splitCrLf(good);
  std::string bareLf;
  for (const std::string& l : lines) bareLf += l + "\n";
  std::vector<std::string> edited = lines;
  edited[1] = "12,90,12,0";                                     // commas, no label
  edited[2] = " 10.80   Specimen volume, as measured by hand";  // label changed, with a comma
  edited[3] = std::string(" 12.50    8.25") + std::string(5000, ' ') + "label";  // very long
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"bare LF", bareLf},
      {"fourteen lines", good + "an extra line\r\n"},
      {"last line without its line end", good.substr(0, good.size() - 2)},
      {"edited lines", joinLines(edited, edited.size())},
  };
  // Each text has to give values that format to the original file, so odd separators, a changed
  // label or an extra line leave no trace in the next save.
  for (const Case& c : cases) {
    InstrumentConfig cfg;
    bool holderReady = false;
    ASSERT_EQ(parseConfiguration(c.text, cfg, holderReady), ConfigLoadStatus::Ok) << c.what;
    EXPECT_EQ(formatConfiguration(cfg), good) << c.what;
  }
}

// The port must be exactly 1 or 2, while the holder type only has to lie within 0 to 2. So 1.5 as
// a port becomes 1, but 0.5 as a holder type stays; it leaves `ready` false, since that needs
// exactly 1.
TEST(ConfigFile, OutOfRangePortAndHolderAreReplaced) {
  struct Case {
    float port, holder;
    float expectPort, expectHolder;
    bool ready;
  } cases[] = {
      {3, 5, 1, 2, false}, {2, -1, 2, 2, false},         {0, 1, 1, 1, true},
      {1, 0, 1, 0, false}, {1.5f, 0.5f, 1, 0.5f, false},  // within 0..2: kept as it is
  };
  for (const Case& k : cases) {
    InstrumentConfig c = sampleConfig();
    c.serialPort = k.port;
    c.holderType = k.holder;
    // The writer's "###" would round; put the raw values in the text.
    std::vector<std::string> lines = splitCrLf(formatConfiguration(c));
    // std::to_string writes six decimals, so a port of 1.5 enters the text as "1.500000".
    lines[0] = std::to_string(k.port) + " Serial";
    lines[4] = std::to_string(k.holder) + " Holder";
    InstrumentConfig read;
    bool ready = false;
    ASSERT_EQ(parseConfiguration(joinLines(lines, 13), read, ready), ConfigLoadStatus::Ok);
    EXPECT_EQ(read.serialPort, k.expectPort) << k.port;
    EXPECT_EQ(read.holderType, k.expectHolder) << k.holder;
    EXPECT_EQ(ready, k.ready) << k.holder;
  }
}

// An illegal set does not damage the file: the load still ends with Ok, the flag is raised, the
// typed values are kept apart and zeros are in force.
TEST(ConfigFile, IllegalOrientationParametersStayOutOfForce) {
  for (const char* params : {"5 0 12 90", "12 45 12 0"}) {
    std::vector<std::string> lines = splitCrLf(formatConfiguration(sampleConfig()));
    lines[1] = std::string(params) + " Orientation Parameters";
    InstrumentConfig c;
    bool ready = false;
    ASSERT_EQ(parseConfiguration(joinLines(lines, 13), c, ready), ConfigLoadStatus::Ok);
    EXPECT_TRUE(c.orientationIllegal) << params;
    EXPECT_EQ(c.orientationParams, (std::array<float, 4>{0, 0, 0, 0})) << params;
    std::array<float, 4> entered{};
    std::istringstream(params) >> entered[0] >> entered[1] >> entered[2] >> entered[3];
    EXPECT_EQ(c.enteredOrientationParams, entered);
    // The next save writes the parameters in force, not the illegal entered ones.
    EXPECT_EQ(splitCrLf(formatConfiguration(c))[1].substr(0, 18), "  0    0    0    0");
  }
}

// 1000 does not fit three columns, so the writer puts a percent sign before the full number
// instead of cutting digits. The reader has to pass over that sign to get 1000 back; a percent
// sign with no number after it is one of the damaged texts.
TEST(ConfigFile, ValuesTooWideForTheirTemplateStayOnTheirLineAndReadBack) {
  InstrumentConfig c = sampleConfig();
  c.specimenShape = 1000;
  c.specimenVolume = 1e30f;  // far past the label column
  std::string text = formatConfiguration(c);
  std::vector<std::string> lines = splitCrLf(text);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[5].substr(0, 6), "%1000 ");
  EXPECT_NE(lines[2].find("Specimen Volume"), std::string::npos);
  InstrumentConfig read;
  bool ready = false;
  ASSERT_EQ(parseConfiguration(text, read, ready), ConfigLoadStatus::Ok);
  EXPECT_EQ(read.specimenShape, 1000);
  EXPECT_EQ(read.specimenVolume, 1e30f);
}

class ConfigFileOnDisk : public ::testing::Test {
 protected:
  std::string contents() const {
    // Binary mode keeps CR LF as stored. A file that cannot be opened gives an empty string.
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // tmp_ has to be declared before dir_ and path_, whose initial values are taken from it; members
  // are initialised in the order of declaration.
  TempDir tmp_{"config-file"};
  std::string dir_ = tmp_.path().string();
  std::string path_ = tmp_.file("ZUZOR4.CFG");
};

TEST_F(ConfigFileOnDisk, SaveThenLoad) {
  ASSERT_TRUE(saveConfigurationFile(path_, sampleConfig()));
  EXPECT_EQ(contents(), formatConfiguration(sampleConfig()));
  // The rename uses up the temporary file, so none may remain after a successful save.
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));
  InstrumentConfig read;
  bool ready = false;
  EXPECT_EQ(loadConfigurationFile(path_, read, ready), ConfigLoadStatus::Ok);
  EXPECT_EQ(formatConfiguration(read), contents());
  // Saving again replaces the whole file; a temporary file left by a crash is no obstacle.
  std::ofstream(path_ + ".tmp") << "left over";
  ASSERT_TRUE(saveConfigurationFile(path_, newFileConfig()));
  EXPECT_EQ(contents(), formatConfiguration(newFileConfig()));
}

TEST_F(ConfigFileOnDisk, MissingAndUnreadable) {
  InstrumentConfig c;
  bool ready = false;
  EXPECT_EQ(loadConfigurationFile(path_, c, ready), ConfigLoadStatus::Missing);
  fs::create_directory(path_);  // opens, but cannot be read
  EXPECT_EQ(loadConfigurationFile(path_, c, ready), ConfigLoadStatus::Damaged);
}

TEST_F(ConfigFileOnDisk, HugeFileIsReadOnlyAsFarAsTheCap) {
  {
    // The inner block closes the stream, so all bytes are written before the load. The thirteen
    // lines take 13 * 76 = 988 bytes at the front, which leaves them whole although 4 MiB of
    // filler follow.
    std::ofstream out(path_, std::ios::binary);
    out << formatConfiguration(sampleConfig()) << std::string(4 << 20, 'x');
  }
  InstrumentConfig c;
  bool ready = false;
  EXPECT_EQ(loadConfigurationFile(path_, c, ready), ConfigLoadStatus::Ok);
}

TEST_F(ConfigFileOnDisk, FailedSaveLeavesTheOldFile) {
  ASSERT_TRUE(saveConfigurationFile(path_, sampleConfig()));
  std::string before = contents();
  fs::create_directory(path_ + ".tmp");  // the temporary file cannot be made
  // The refused save carries other values than the stored ones, so even a partly replaced file
  // would show in the comparison.
  EXPECT_FALSE(saveConfigurationFile(path_, newFileConfig()));
  EXPECT_EQ(contents(), before);
  EXPECT_FALSE(saveConfigurationFile(dir_ + "/no/such/dir/ZUZOR4.CFG", sampleConfig()));
}

}  // namespace
}  // namespace tarvo
