/*
 * Runs the loading and saving of ZUZOR4.CFG inside a scripted scenario, with replies keyed to the
 * prompts that the dialogue prints. Each test puts a file, nothing or a directory at the path,
 * runs a load or a save, then compares the file's bytes, the settings in memory, the screen and
 * the bell count. Start-up loads may enter the create-or-exit dialogue, while reloads must leave
 * memory alone. Replies have to be registered before the load, because the dialogue waits for keys
 * inside it.
 */
#include "dialogue/configuration.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/config_seed.h"
#include "tests/scenario.h"

namespace tarvo {
namespace {

// Builds a line of 76 bytes: values padded or cut to 29 columns, the label up to column 74, then
// CR LF. The offsets elsewhere, such as 9 * 76, rest on this length.
std::string line(const std::string& values, const std::string& label) {
  std::string l = values;
  l.resize(29, ' ');
  l += label;
  l.resize(74, ' ');
  return l + "\r\n";
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping occurrences would count too.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The file a "C" answer writes when nothing could be read.
std::string newFile() {
  const std::string zeros = "  0.00000E+00  0.00000E+00";
  const std::string gain = "  1.00000E+00  0.00000E+00";
  return line("  1", "Serial Communication Port Number [ 1 / 2 ]") +
         line("  0    0    0    0", "Orientation Parameters") + line("  0.00", "Specimen Volume") +
         line("  0.00    0.00", "Calibration Standard Magnetization and Volume") +
         line("  2", "Holder Type: 0-Auto  1-SemiAuto  2-Manual") +
         line("  0", "Specimen Type: 0-Cylinder  1-Cube") +
         line("  0", "Speed of Rotation: 0-High  1-Low") +
         line(gain, "Gain and Phase for High Speed") + line(gain, "Gain and Phase for Low Speed") +
         line(zeros, "Standard Holder Remanent Values") +
         line(zeros, "Auto Holder Remanent Values - P1") +
         line(zeros, "Auto Holder Remanent Values - P2") +
         line(zeros, "Auto Holder Remanent Values - P3");
}

// The load goes through run(), so a dialogue that ends the program comes back as an outcome to
// check. In that case the assignment is not reached and `loaded` keeps its earlier value.
struct ConfigurationTest : Scenario {
  RunOutcome load(ConfigLoadMode mode = ConfigLoadMode::Startup) {
    return run([this, mode] { loaded = loadConfiguration(st, mode); });
  }
  bool loaded = false;
};

TEST_F(ConfigurationTest, MissingFileAnsweredCreateWritesTheNewFile) {
  std::string dialogue;
  // Captures the screen at the question, so the advice lines are checked as the operator sees them
  // before answering.
  snapshot("--> Create new parameter file or Exit program [C/E] ? ", &dialogue);
  reply("--> Create new parameter file or Exit program [C/E] ? ", "c");
  reply("    Press any key to continue", " ");
  RunOutcome r = load();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_EQ(row(1).substr(0, 66),
            "### Parameter Configuration File  ZUZOR4.CFG is missing or damaged");
  EXPECT_NE(dialogue.find("*** You can copy the file to current directory or create a new one"),
            std::string::npos);
  EXPECT_NE(r.screen.find("*** New Parameter File has been created"), std::string::npos);
  EXPECT_NE(r.screen.find("--> Execute Calibration"), std::string::npos);
  EXPECT_EQ(readFile("ZUZOR4.CFG"), newFile());
  EXPECT_EQ(st.settings().config().serialPort, 1);
  EXPECT_EQ(st.settings().config().holderType, 2);
  // The active gain is a derived value, so the new-file defaults must set it along with the stored
  // gains.
  EXPECT_EQ(st.settings().config().activeGain, 1);
  // The one bell belongs to the missing-file message; a successful creation makes no sound.
  EXPECT_EQ(terminal.bells(), 1);
}

TEST_F(ConfigurationTest, OtherKeysBeepAndExitWritesNothing) {
  // The two refused keys come first, and the "e" after them ends the program, so one prompt
  // consumes all three.
  reply("--> Create new parameter file or Exit program [C/E] ? ", "x?e");
  RunOutcome r = load();
  ASSERT_EQ(r.end, RunEnd::Terminated) << r.screen;
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(fileExists("ZUZOR4.CFG"));
  EXPECT_EQ(terminal.bells(), 4);                   // the message, "x", "?" and the end tone
  EXPECT_EQ(occurrences(r.screen, "[C/E] ? "), 1);  // the question is not printed again
}

TEST_F(ConfigurationTest, DamagedFilesRunTheDialogueAndAreLeftAloneOnExit) {
  std::string valid = [] {
    // Thirteen lines, as many as newFile() has, so that cutting after the ninth leaves a file that
    // is four lines short.
    std::string s;
    for (int i = 0; i < 13; ++i) s += line("  1  2", "x");
    return s;
  }();
  // The first case starts with a NUL byte, so it needs an explicit length: built from a plain C
  // string it would be empty. The last case is a file that exists but holds nothing, which counts
  // as damaged too.
  const std::string cases[] = {
      std::string("\x00\x01\xff\xfe binary\r\n", 14) + valid,
      std::string(200000, '7'),       // one very long line without an end
      "  1 Serial  0 0 0 0 10.8 10",  // no line ends at all
      valid.substr(0, 9 * 76),        // cut after line 9
      "",
  };
  for (const std::string& content : cases) {
    writeFile("ZUZOR4.CFG", content);
    reply("--> Create new parameter file or Exit program [C/E] ? ", "E");
    RunOutcome r = load();
    EXPECT_EQ(r.end, RunEnd::Terminated) << content.substr(0, 40);
    EXPECT_NE(r.screen.find("is missing or damaged"), std::string::npos);
    EXPECT_EQ(readFile("ZUZOR4.CFG"), content);
    // Wipes the message, so the next round cannot find the one left by this round.
    console.clearScreenArea();
  }
}

TEST_F(ConfigurationTest, FileCutAfterLineNineKeepsWhatWasRead) {
  writeStandardConfiguration();
  std::string full = readFile("ZUZOR4.CFG");
  // Nine lines of 76 bytes are 684 bytes. The cut falls after the two gain and phase lines, before
  // the holder remanent values.
  std::string cut = full.substr(0, 9 * 76);
  cut.replace(0, 3, "  3");  // port 3 falls back to COM1 anyway
  writeFile("ZUZOR4.CFG", cut);
  reply("--> Create new parameter file or Exit program [C/E] ? ", "C");
  reply("    Press any key to continue", " ");
  // The run returns normally here, although loadConfiguration itself gives false after creating a
  // file.
  ASSERT_EQ(load().end, RunEnd::Returned);
  EXPECT_EQ(st.settings().config().specimenVolume, 10.8f);
  EXPECT_EQ(st.settings().config().standardMagnetization, 10.0f);
  // The phase read from the file survives while the gain beside it goes back to 1: start-up adopts
  // the partial read, then lays the new-file defaults over it.
  EXPECT_EQ(st.settings().config().phaseHigh, -37.5f);
  EXPECT_EQ(st.settings().config().gainHigh,
            1.0f);  // new-file values win for port, gains and holder
  EXPECT_EQ(st.settings().config().gainLow, 1.0f);
  EXPECT_EQ(st.settings().config().serialPort, 1.0f);
  std::string written = readFile("ZUZOR4.CFG");
  // Offset 2 * 76 is the start of the third line, the specimen volume, so the value kept in memory
  // also reached the new file.
  EXPECT_EQ(written.substr(2 * 76, 6), " 10.80");
}

TEST_F(ConfigurationTest, GoodFileLoadsWithoutAQuestion) {
  writeStandardConfiguration();
  RunOutcome r = load();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_TRUE(loaded);
  EXPECT_EQ(st.settings().config().activeGain, 6.9f);
  EXPECT_EQ(st.settings().config().orientationParams[0], 12.0f);
  EXPECT_FALSE(st.settings().config().orientationIllegal);
  EXPECT_EQ(terminal.bells(), 0);
}

TEST_F(ConfigurationTest, ReloadOfAVanishedFileKeepsMemoryAndSaysSo) {
  writeStandardConfiguration();
  ASSERT_EQ(load().end, RunEnd::Returned);
  // Changed in memory alone. The file gave 6.9, so finding 6.5 after the failed reload shows that
  // nothing was adopted.
  seedConfig(st.settings(),
             [&](InstrumentConfig& cfg) { cfg.activeGain = 6.5f; });  // a calibration in progress
  writeFile("ZUZOR4.CFG", "garbage");
  RunOutcome r = load(ConfigLoadMode::Reload);
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_FALSE(loaded);
  EXPECT_EQ(st.settings().config().activeGain, 6.5f);
  EXPECT_EQ(st.settings().config().specimenVolume, 10.8f);
  EXPECT_NE(row(24).find(" ### Configuration file ZUZOR4.CFG is missing or damaged"),
            std::string::npos);
  // A reload must not open the create-or-exit dialogue in the middle of a run.
  EXPECT_EQ(r.screen.find("[C/E]"), std::string::npos);
  // The next save puts the values back.
  EXPECT_TRUE(saveConfiguration(st.wiring(), st.settings(), st.journaling()));
  ASSERT_EQ(load(ConfigLoadMode::Reload).end, RunEnd::Returned);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(st.settings().config().specimenVolume, 10.8f);
}

TEST_F(ConfigurationTest, FailedSaveSaysSoAndLeavesNoTornFile) {
  writeStandardConfiguration();
  ASSERT_EQ(load().end, RunEnd::Returned);
  // A directory where the file should be: the replacement cannot land.
  std::filesystem::remove(hostPath("ZUZOR4.CFG"));
  makeDirectory("ZUZOR4.CFG");
  // An arbitrary position away from row 24, so that a notice failing to restore the cursor would
  // show.
  console.moveCursor(5, 7);
  EXPECT_FALSE(saveConfiguration(st.wiring(), st.settings(), st.journaling()));
  EXPECT_EQ(row(24).substr(0, 44), " ### Configuration file could not be written");
  EXPECT_EQ(console.cursorRow(), 5);  // the dialogue under way goes on where it was
  EXPECT_EQ(console.cursorColumn(), 7);
  EXPECT_EQ(terminal.bells(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(hostPath("ZUZOR4.CFG")));
  // The directory put in the way must be the sole entry, which shows that the failed replacement
  // left no temporary file.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "ZUZOR4.CFG") << "left behind: " << entry.path();
}

TEST_F(ConfigurationTest, NewFileThatCannotBeWrittenIsNotAnnouncedAsCreated) {
  makeDirectory("ZUZOR4.CFG");
  reply("--> Create new parameter file or Exit program [C/E] ? ", "C");
  reply("    Press any key to continue", " ");
  RunOutcome r = load();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_EQ(r.screen.find("has been created"), std::string::npos);
  EXPECT_NE(r.screen.find("### New Parameter File could not be written"), std::string::npos);
  EXPECT_EQ(st.settings().config().gainHigh, 1.0f);  // the values are in force all the same
}

TEST_F(ConfigurationTest, HookSavesThroughTheSameWriter) {
  ASSERT_TRUE(st.settings().saves());
  // No load comes first: the port is set to 2 in memory, and the first three bytes of the file
  // must then read "  2".
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.serialPort = 2; });
  st.settings().save();
  EXPECT_EQ(readFile("ZUZOR4.CFG").substr(0, 3), "  2");
}

}  // namespace
}  // namespace tarvo
