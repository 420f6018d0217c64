/*
 * Drives the geological file selection through a scripted terminal, with files in a temporary
 * directory mapped to drive C:. Most tests queue the answers first, then run the input-way
 * question, and afterwards compare the screen snapshots, the bell count, the state in st and the
 * configuration file on disk. The last test runs the whole program instead, from start-up to exit,
 * and follows one specimen's angles from the geological file into the saved record. Because
 * answers are matched to prompts, a run that waits for a key nobody scripted ends as Stuck.
 */
#include "shell/geological_selection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "dialogue/configuration.h"
#include "files/config_file.h"
#include "measure/position_sequences.h"
#include "shell/input_way.h"
#include "shell/program.h"
#include "tests/config_seed.h"
#include "tests/scenario.h"

namespace tarvo {
namespace {

const char* const kNamePrompt = "--> Enter name of .GED data file (max.8 chars) ";
const char* const kPathPrompt = "Enter Path of the Geological file (drive:\\dir1\\dir2\\...) ";

// Record 1 of a geological file with the parameters in bytes 51-62, then one sample.
std::string gedFile(const char* params) {
  // Fifty blanks put the parameters at byte 51, and the resize pads or cuts them to end at byte
  // 62. " 12  0 12 90" is four fields of three characters, which fills that space exactly.
  std::string header = std::string(50, ' ') + params;
  header.resize(62, ' ');
  std::string sample = "S1            90  45";
  sample.resize(62, ' ');
  return header + "\r\n" + sample + "\r\n";
}

// The input-way question in a directory that C: is the root of, with the
// standard configuration (P1-P4 = 12 0 12 90) loaded.
struct GeologicalSelectionTest : Scenario {
  GeologicalSelectionTest() {
    fs.mapDrive('C', dir.string());
    writeStandardConfiguration();
    loadConfiguration(st, ConfigLoadMode::Reload);
    // The selection starts from the data path, so this is the directory the first listing shows.
    st.files().chooseDataPath("C:\\");
  }

  // Answers the input-way question.
  void way(const std::string& keys = ";") {
    terminal.when("--> Select way how to input data", keys);
  }
  RunOutcome select() {
    return run([this] { selectInputWay(st); });
  }
  void name(const std::string& text) { answer(kNamePrompt, text); }
  void path(const std::string& text) { answer(kPathPrompt, text); }
  // Reads the file into a fresh configuration, so a test sees what was saved and not what is
  // merely in memory.
  std::array<float, 4> storedParameters() const {
    InstrumentConfig stored;
    bool holderReady = false;
    loadConfigurationFile(hostPath("ZUZOR4.CFG"), stored, holderReady);
    return stored.enteredOrientationParams;
  }
};

TEST_F(GeologicalSelectionTest, SemicolonChoosesAFileWithTheConfigurationsParameters) {
  writeFile("FIELD.GED", gedFile(" 12  0 12 90"));
  // The lower-case extension has to match "*.GED" as well, while DATA.TK4 must stay out of the
  // listing.
  writeFile("OTHER.ged", gedFile(""));
  writeFile("DATA.TK4", "");
  way("1;");  // "1" only beeps
  std::string listing;
  snapshot("*** To change path enter #", &listing);
  name("FIELD");
  RunOutcome r = select();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  // The bell belongs to the refused "1"; equal parameters give no warning and so no second one.
  EXPECT_EQ(terminal.bells(), 1);
  EXPECT_EQ(st.files().inputWay(), InputWay::GeologicalFile);
  EXPECT_TRUE(st.files().geologicalFileInUse());
  EXPECT_GE(st.files().geological().fd, 0);
  EXPECT_EQ(st.files().geological().geologicalFileName, "C:\\FIELD.GED");
  EXPECT_EQ(listing.find("Warning"), std::string::npos);
  EXPECT_NE(listing.find("*** Selection of the geological file "), std::string::npos);
  EXPECT_NE(listing.find("Directory C:\\"), std::string::npos) << listing;
  EXPECT_NE(listing.find("FIELD.GED"), std::string::npos);
  EXPECT_NE(listing.find("OTHER.ged"), std::string::npos);
  EXPECT_EQ(listing.find("DATA.TK4"), std::string::npos);
  EXPECT_FALSE(screenShows("Warning"));
}

TEST_F(GeologicalSelectionTest, DifferentParametersWarnAndConfirmingSavesTheFilesValues) {
  way();
  writeFile("FIELD.GED", gedFile(" 12 90 12  0"));
  name("FIELD");
  std::string warning;
  snapshot("--> Confirm or Exit the program [C/E] ?", &warning);
  // "x" is not among the choices and only beeps; "C" then confirms.
  reply("--> Confirm or Exit the program [C/E] ?", "xC");
  RunOutcome r = select();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_NE(warning.find("Warning :"), std::string::npos) << warning;
  EXPECT_NE(warning.find("### Orientation parameters in Geological file and"), std::string::npos);
  EXPECT_NE(warning.find("    in Configuration file are different"), std::string::npos);
  std::string fileRow = "C:\\FIELD.GED";
  // The values start at column 55, so the name is padded to 54 characters before the two are
  // joined for the search.
  fileRow.resize(54, ' ');
  EXPECT_NE(warning.find(fileRow + "  12  90  12   0"), std::string::npos) << warning;
  std::string configRow = "C:\\ZUZOR4.CFG";
  configRow.resize(54, ' ');
  EXPECT_NE(warning.find(configRow + "  12   0  12  90"), std::string::npos) << warning;
  EXPECT_NE(warning.find("*** Orientation parameters will be reset according"), std::string::npos);
  EXPECT_NE(warning.find("    the Geological file which has higher priority"), std::string::npos);
  EXPECT_EQ(terminal.bells(), 2);  // the warning and the "x"
  EXPECT_TRUE(st.files().geologicalFileInUse());
  // The file and the configuration in force are checked separately: one proves the save, the other
  // that the values took effect.
  EXPECT_EQ(storedParameters(), (std::array<float, 4>{12, 90, 12, 0}));
  EXPECT_EQ(st.settings().config().orientationParams, (std::array<float, 4>{12, 90, 12, 0}));
  EXPECT_FALSE(st.settings().config().orientationIllegal);
}

TEST_F(GeologicalSelectionTest, ExitAtTheQuestionKeepsTheConfiguration) {
  way();
  std::string before = readFile("ZUZOR4.CFG");
  writeFile("FIELD.GED", gedFile(" 12 90 12  0"));
  name("FIELD");
  // The lower-case letter counts as "E".
  reply("--> Confirm or Exit the program [C/E] ?", "e");
  RunOutcome r = select();
  EXPECT_EQ(r.end, RunEnd::Terminated) << r.screen;
  EXPECT_EQ(readFile("ZUZOR4.CFG"), before);
  // The file had been opened before the question, so -1 shows that ending the program let go of
  // it.
  EXPECT_EQ(st.files().geological().fd, -1);
  EXPECT_FALSE(st.files().geologicalFileInUse());
}

TEST_F(GeologicalSelectionTest, IllegalOrUnreadableParametersEndTheProgramUnsaved) {
  // Each case fails for its own reason: 5 is no legal P1, 45 is no legal P2, the words are not
  // numbers, and the short file ends before byte 51 where the parameters begin. The binary case
  // gives its length, 18, because a plain literal would stop at the embedded NUL; its literal is
  // split so that the digits do not run on into the hex escape.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"5 0 12 0", gedFile("  5  0 12  0")},
      {"P2 of 45", gedFile(" 12 45 12  0")},
      {"words", gedFile("abc-x.def???")},
      {"a file shorter than its header", "12 0 12 90\r\n"},
      {"binary bytes", std::string("\x01\xff\0\n\r\x1b"
                                   "12 0 12 90\x80\x7f",
                                   18) +
                           std::string(100, '\xe9')},
  };
  std::string before = readFile("ZUZOR4.CFG");
  for (const Case& c : cases) {
    writeFile("FIELD.GED", c.bytes);
    // Every run leaves the file's values behind as the entered set. Without this reset, a later
    // case that reads to the same values would compare as equal and never reach the warning.
    seedConfig(st.settings(), [&](InstrumentConfig& cfg) {
      cfg.enteredOrientationParams = {12, 0, 12, 90};
    });
    way();
    name("FIELD");
    std::string end;
    // Taken while the program waits for the key, before ending it can change the screen.
    snapshot("--> Press any key to exit program", &end);
    terminal.when("--> Press any key to exit program", " ");
    RunOutcome r = select();
    EXPECT_EQ(r.end, RunEnd::Terminated) << c.what << "\n" << r.screen;
    EXPECT_NE(end.find("### Orientation parameters in Geological file are illegal"),
              std::string::npos)
        << c.what << "\n"
        << end;
    // Illegal values leave nothing to confirm, so the question must not appear.
    EXPECT_EQ(end.find("[C/E]"), std::string::npos) << c.what;
    EXPECT_EQ(readFile("ZUZOR4.CFG"), before) << c.what;
    EXPECT_FALSE(st.files().geologicalFileInUse()) << c.what;
  }
}

TEST_F(GeologicalSelectionTest, NamesThatOpenNoFileGoBackToTheListing) {
  way();
  // One good file keeps the listing from being empty; otherwise the program would ask for a path
  // instead of a name.
  writeFile("FIELD.GED", gedFile(" 12  0 12 90"));
  writeFile("EMPTY.GED", "");
  makeDirectory("DIR.GED");
  // Nothing ever writes to this FIFO, so a blocking open would hang the test here.
  ASSERT_EQ(::mkfifo(hostPath("PIPE.GED").c_str(), 0600), 0);
  // Each bad name needs two scripted inputs, the name itself and the key that dismisses the
  // message.
  for (const char* bad : {"NOPE", "EMPTY", "DIR", "PIPE", ""}) {
    name(bad);
    reply("--> Press any key to continue ", " ");
  }
  name("FIELD");
  RunOutcome r = select();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_TRUE(st.files().geologicalFileInUse());
  EXPECT_EQ(st.files().geological().geologicalFileName, "C:\\FIELD.GED");
  // One bell for each of the five names that open nothing.
  EXPECT_EQ(terminal.bells(), 5);
  EXPECT_FALSE(fileExists("EMPTY.GED"));  // an empty file of the name is removed
  EXPECT_TRUE(fileExists("DIR.GED"));
  EXPECT_TRUE(fileExists("PIPE.GED"));
}

TEST_F(GeologicalSelectionTest, NotFoundMessageNamesTheFileAndWaits) {
  way();
  writeFile("FIELD.GED", gedFile(" 12  0 12 90"));
  name("NOPE");
  std::string message;
  snapshot("--> Press any key to continue ", &message);
  RunOutcome r = select();
  // No key is scripted for the prompt, so Stuck is the expected end: it shows that the message
  // waits for the operator.
  EXPECT_EQ(r.end, RunEnd::Stuck);
  EXPECT_NE(message.find("### Geological File C:\\NOPE.GED not found"), std::string::npos)
      << message;
}

// The prompt speaks of 8 characters, but a longer name is neither cut nor refused.
TEST_F(GeologicalSelectionTest, TwelveCharacterNameIsUsedAsTyped) {
  way();
  writeFile("ABCDEFGHIJKL.GED", gedFile(" 12  0 12 90"));
  name("ABCDEFGHIJKL");
  ASSERT_EQ(select().end, RunEnd::Returned);
  EXPECT_EQ(st.files().geological().geologicalFileName, "C:\\ABCDEFGHIJKL.GED");
  EXPECT_TRUE(st.files().geologicalFileInUse());
}

TEST_F(GeologicalSelectionTest, PathAnswersUntilADirectoryHoldsAFile) {
  way();
  makeDirectory("GEO");
  writeFile("GEO/SITE.GED", gedFile(" 12  0 12 90"));
  std::string noneAtFirst, noneOnA, noneHere, listed;
  // The capitals tell the two messages apart: "No Geological File" comes from the listing loop,
  // "No geological file" from the path question.
  snapshot("### No Geological File in C:\\", &noneAtFirst);
  path("a");
  snapshot("### No geological file in  A:\\", &noneOnA);
  reply(" --> Press any key to continue", " ");
  // The empty answer goes back to the current directory C:\, not to A:\, which was tried just
  // before.
  path("");
  snapshot("### No geological file in  C:\\", &noneHere);
  reply(" --> Press any key to continue", " ");
  // Typed in lower case, yet the listing is expected to show C:\GEO\.
  path("C:\\geo");
  snapshot("*** To change path enter #", &listed);
  name("#");  // back to the path question
  path("C:\\GEO\\");
  name("site");
  RunOutcome r = select();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_NE(noneAtFirst.find("The current path is  C:\\ "), std::string::npos) << noneAtFirst;
  EXPECT_NE(noneAtFirst.find("--> Press <CR> to confirm or Enter a new path "), std::string::npos);
  EXPECT_FALSE(noneOnA.empty());
  EXPECT_FALSE(noneHere.empty());
  EXPECT_NE(listed.find("Directory C:\\GEO\\"), std::string::npos) << listed;
  EXPECT_NE(listed.find("SITE.GED"), std::string::npos);
  EXPECT_EQ(st.files().geological().geologicalPath, "C:\\GEO\\");
  // The path is in capitals while the name keeps the case it was typed in; SITE.GED is still
  // found.
  EXPECT_EQ(st.files().geological().geologicalFileName, "C:\\GEO\\site.GED");
  EXPECT_TRUE(st.files().geologicalFileInUse());
  EXPECT_EQ(terminal.bells(), 3);
}

// The whole run as the program is wired: the file chosen at start-up, a specimen named after one of
// its keys measured and saved, then the exit.
struct GeologicalRunTest : Scenario {
  void press(int key) { pressWhenReady(key); }
};

TEST_F(GeologicalRunTest, SpecimenTakesItsAnglesFromTheFileIntoTheSavedRecord) {
  writeStandardConfiguration();  // P1-P4 = 12 0 12 90
  // Differs from the configuration's 12 0 12 90, so the run has to pass the confirm question as
  // well.
  std::string header = std::string(50, ' ') + " 12 90 12  0";
  header.resize(62, ' ');
  // A sample with other angles stands first, so taking the first record instead of the matching
  // one would show in the result.
  std::string other = "XY           200  10BF  10  20  30  40";
  other.resize(62, ' ');
  // The specimen is entered as K7A and has to find this shorter key.
  std::string k7 = "K7           135  40BF 120  30  45  10";
  k7.resize(62, ' ');
  writeFile("FIELD.GED", header + "\r\n" + other + "\r\n" + k7 + "\r\n");

  terminal.when("--> Switch ON the Spinner Magnetometer", " ");
  // An empty answer keeps the current directory, where FIELD.GED was written.
  answer("--> Enter Path of the Data file (drive:\\dir1\\dir2\\...) ", "");
  answer("--> Enter name of data output file (max.8 chars) ", "SITE");
  terminal.when("--> Select way how to input data", std::vector<Key>{functionKey(1)});
  answer(kNamePrompt, "FIELD");
  reply("--> Confirm or Exit the program [C/E] ?", "C");
  std::string summary;
  snapshot("*** Text File", &summary);
  terminal.when("*** Text File", " ");
  // F1 once the menu's speed exchange is over, as an operator's hand would be.
  terminal.whenCondition(
      [](const ScreenModel& s) { return s.rowText(1).find("High speed", 51) != std::string::npos; },
      {});
  press(1);
  answer("Specimen name (max.10 chars) :  ", "K7A");
  reply("Demagnet. note (max.8 chars) :  ? ", "NRM\r");
  std::string found;
  snapshot("*** Record found :", &found);
  reply("--> Press any key to continue", " ");
  // F1 to F4 measure the four positions and F8 saves the specimen.
  for (int k : {1, 2, 3, 4, 8}) press(k);
  press(10);
  reply("    --> Confirm Exit [Y/N] ? ", "y");
  RunOutcome r = run([&] { runProgram(st); });
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  // Fails if a scripted prompt never appeared, even when the program ended normally.
  EXPECT_TRUE(terminal.scriptDone()) << r.screen;

  std::erase(summary, '\n');  // rows are 80 wide: a long path reads on across them
  EXPECT_NE(summary.find("*** Geological File     " + fs.currentDirectory() + "\\FIELD.GED"),
            std::string::npos)
      << summary;
  EXPECT_NE(found.find("TECTONIC ANGLES   120   30   45   10"), std::string::npos) << found;
  std::string data = readFile("SITE.TK4");
  // A single record of 82 bytes: the specimen was saved once.
  ASSERT_EQ(data.size(), 82u) << data;
  // The name is padded to 10 characters, so the note begins at the eleventh.
  EXPECT_EQ(data.substr(0, 13), "K7A       NRM");
  // Specimen angles, foliation, lineation and P1-P4, all from the file.
  EXPECT_EQ(data.substr(40, 36), " 135  40 120  30  45  10 12 90 12  0") << data;
}

}  // namespace
}  // namespace tarvo
