/*
 * Plays start-up dialogues against a scripted terminal and checks the screen, the files on disk
 * and the run state they leave. StartupTest queues the replies, and start() then runs the
 * dialogue, so the replies have to be queued first. A run returns, ends the program, or gets stuck
 * at a question the script does not answer, and the tests tell these apart. Three plain tests call
 * the path, name and listing functions directly.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dialogue/termination.h"
#include "platform/permission_checks.h"
#include "tests/scenario.h"

namespace tarvo {
namespace {

const char* const kPathPrompt = "--> Enter Path of the Data file (drive:\\dir1\\dir2\\...) ";
const char* const kNamePrompt = "--> Enter name of data output file (max.8 chars) ";

// One data record whose name field holds `name`.
std::string namedRecord(const std::string& name) {
  // Padding to 80 and adding CR LF gives the 82 bytes of a record.
  std::string r = name;
  r.resize(80, ' ');
  return r + "\r\n";
}

std::string records(int count) {
  std::string all;
  for (int i = 1; i <= count; ++i) all += namedRecord("S" + std::to_string(i));
  return all;
}

// The screen as one text: rows are 80 wide, so a line that wrapped reads on unbroken.
std::string unwrapped(std::string screen) {
  // Long folder paths can push a message past column 80, and a search in the dump would then fail
  // at the line break.
  std::erase(screen, '\n');
  return screen;
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The helpers only queue replies, in the order in which the dialogue will ask. The configuration
// file written by the constructor lies in the current directory, so it also turns up in a listing
// of all files.
struct StartupTest : Scenario {
  StartupTest() { writeStandardConfiguration(); }

  void passTitle() { terminal.when("--> Switch ON the Spinner Magnetometer", " "); }
  void path(const std::string& answerText) { answer(kPathPrompt, answerText); }
  void name(const std::string& answerText) { answer(kNamePrompt, answerText); }
  void manualInput() { terminal.when("--> Select way how to input data", "<"); }
  // The capital F matters: the report messages in startup.cc print "Text file", and only the
  // summary there prints it this way.
  void passSummary() { terminal.when("*** Text File", " "); }
  // The usual end of the dialogue once the name is given.
  void finish() {
    manualInput();
    passSummary();
  }
  RunOutcome start() {
    return run([this] { runStartup(st); });
  }
  std::string here() const { return fs.currentDirectory() + "\\"; }
};

// The current directory keeps its small letters, while a typed path is raised. A path typed
// without a drive gets none, and a root directory does not get a second backslash.
TEST(StartupPaths, NormalisedAsTheOperatorMeansThem) {
  struct Case {
    const char* answer;
    const char* path;
  } cases[] = {
      {"", "C:\\work\\lab\\"},
      {"a", "A:\\"},
      {"b:", "B:\\"},
      {"c:\\data", "C:\\DATA\\"},
      {"archive", "ARCHIVE\\"},
      {"D:\\X\\", "D:\\X\\"},
      {"\\tmp\\lab", "\\TMP\\LAB\\"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normaliseDosPath(c.answer, "C:\\work\\lab"), c.path) << c.answer;
  EXPECT_EQ(normaliseDosPath("", "C:\\"), "C:\\");
}

// Eight characters is the longest name taken and nine the shortest refused for length. Dots and
// blanks are allowed within a name; "..\x" fails because of its backslash, not its dots.
TEST(StartupNames, PathCharactersAndLengthsRefused) {
  for (const char* good : {"S", "s12a", "ABCDEFGH", "a.b", "a b"})
    EXPECT_TRUE(isAcceptableDataName(good)) << good;
  for (const char* bad : {"", "ABCDEFGHI", "a/b", "..\\x", "c:x", "a\tb"})
    EXPECT_FALSE(isAcceptableDataName(bad)) << bad;
}

TEST(StartupListing, NamesShareRowsAndLongListsSayWhatIsLeft) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("F" + std::to_string(i) + ".TK4");
  std::vector<std::string> rows = listingRows(names, 10);
  ASSERT_EQ(rows.size(), 3u);  // five 16-column cells to a row
  EXPECT_EQ(rows[0].substr(0, 22), "F0.TK4          F1.TK4");
  EXPECT_LE(rows[0].size(), 79u);

  // One of the two rows goes to the count, which leaves five names shown and 12 - 5 = 7 left over.
  rows = listingRows(names, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], "... and 7 more");

  // The 100 characters are cut to 79, and since 79 + 16 is more than 80 the "b" starts a row of
  // its own.
  rows = listingRows({std::string(100, 'x'), "b"}, 5);  // a long name never overruns a row
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].size(), 79u);
  EXPECT_TRUE(listingRows({}, 5).empty());
}

TEST_F(StartupTest, TitleScreenRowForRow) {
  std::string title;
  snapshot("--> Switch ON the Spinner Magnetometer", &title);
  terminal.when("", " ");  // passes the title; nobody answers the path question
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Stuck);
  std::vector<std::string> rows;
  // Relies on a newline after the last row: the step then lands on title.size() and the loop ends.
  // Otherwise npos + 1 would start again at 0.
  for (std::size_t at = 0; at < title.size(); at = title.find('\n', at) + 1)
    rows.push_back(title.substr(at, title.find('\n', at) - at));
  auto rowText = [&](int r) {
    return rows[r - 1].substr(0, rows[r - 1].find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(rowText(1), "");
  EXPECT_EQ(rowText(2), "***  TARVO ver. 1.7 ***");
  EXPECT_EQ(rowText(4),
            "The program  TARVO processes TK-4 / TK-4A spinner magnetometer measurement");
  EXPECT_EQ(rowText(10),
            "an input file for the Advanced Data Interpretation by software VELDAMOR.");
  EXPECT_EQ(rowText(18),
            "parameters. In case the file is missing, it can be created automatically.");
  EXPECT_EQ(rowText(19), "");
  EXPECT_EQ(rowText(22), "--> Switch ON the Spinner Magnetometer");
  EXPECT_EQ(rowText(23), "--> Press any key to continue");
  EXPECT_EQ(rowText(25), "");  // no key labels
}

// No replies for the input way or the summary are queued: a run that still asked for them would
// end stuck instead of returned.
TEST_F(StartupTest, ExclamationMarkGoesOnWithoutFiles) {
  passTitle();
  path("!");
  RunOutcome r = start();
  EXPECT_EQ(r.end, RunEnd::Returned);
  EXPECT_FALSE(st.files().output().open);
  EXPECT_EQ(st.files().output().dataFd, -1);
  EXPECT_FALSE(st.files().geologicalFileInUse());
  EXPECT_FALSE(st.files().nonOriented());
  EXPECT_TRUE(terminal.scriptDone());  // no input-way question was waiting
}

// The plain course through the dialogue. The file is new, so its record count is 0 and the append
// question does not come up; if it did, no reply would be waiting.
TEST_F(StartupTest, NewDataFileInTheCurrentDirectory) {
  std::string destination;
  passTitle();
  snapshot(kPathPrompt, &destination);
  path("");
  name("s1");
  finish();
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;

  EXPECT_EQ(destination.substr(0, 50), "*** Selection of the destination of the data file ");
  EXPECT_NE(destination.find("*** The current path is  " + fs.currentDirectory()),
            std::string::npos);
  EXPECT_TRUE(st.files().output().open);
  EXPECT_EQ(st.files().output().dataPath, here());
  EXPECT_EQ(st.files().output().dataName, "s1");
  EXPECT_EQ(st.files().output().dataFile, here() + "s1.TK4");
  EXPECT_EQ(st.files().output().reportFile, here() + "s1.TXT");
  EXPECT_EQ(st.files().output().recordCount, 0);
  EXPECT_FALSE(st.files().output().appendMode);
  EXPECT_GE(st.files().output().dataFd, 0);
  EXPECT_GE(st.files().output().reportFd, 0);
  EXPECT_TRUE(fileExists("s1.TK4"));  // created with the name as typed
  EXPECT_TRUE(fileExists("s1.TXT"));
  EXPECT_EQ(st.files().inputWay(), InputWay::Manual);
  // The summary.
  EXPECT_EQ(row(2).substr(0, 24 + st.files().output().dataFile.size()),
            "*** Data File           " + st.files().output().dataFile);
  EXPECT_EQ(row(4).substr(0, 24 + st.files().output().reportFile.size()),
            "*** Text File           " + st.files().output().reportFile);
  EXPECT_EQ(row(23).substr(0, 30), "--> Press any key to continue ");
}

// The path and its return key arrive in one burst. K7 is missing while its parents exist, so it is
// created on "y" and the path has to be entered again.
TEST_F(StartupTest, PastedPathArrivesWhole) {
  makeDirectory("LAB/DATA/SITE2024/CORES");
  passTitle();
  reply(std::string(kPathPrompt) + "? ", "lab\\data\\site2024\\cores\\k7\r");  // pasted at once
  reply("--> Do you wish to create it [Y/N] ?", "y");
  path("lab\\data\\site2024\\cores\\k7");
  name("s1");
  finish();
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_TRUE(std::filesystem::is_directory(hostPath("LAB/DATA/SITE2024/CORES/K7")));
  EXPECT_EQ(st.files().output().dataFile, "LAB\\DATA\\SITE2024\\CORES\\K7\\s1.TK4");
}

TEST_F(StartupTest, ListingShowsEveryFileWhenThereIsNoDataFile) {
  writeFile("notes.txt", "x");
  std::string listing;
  passTitle();
  path("");
  snapshot("*** To change path enter #", &listing);
  EXPECT_EQ(start().end, RunEnd::Stuck);  // nobody answers the name question
  EXPECT_NE(listing.find("Directory  " + here()), std::string::npos);
  EXPECT_NE(listing.find("notes.txt"), std::string::npos);
  EXPECT_NE(listing.find("ZUZOR4.CFG"), std::string::npos);
}

// One data file is enough to leave out the other files. The pattern finds "old.tk4" too, so the
// extension may be in either case.
TEST_F(StartupTest, ListingShowsOnlyDataFilesWhenThereAreAny) {
  writeFile("notes.txt", "x");
  writeFile("old.tk4", "");
  writeFile("new.TK4", "");
  std::string listing;
  passTitle();
  path("");
  snapshot("*** To change path enter #", &listing);
  EXPECT_EQ(start().end, RunEnd::Stuck);
  EXPECT_NE(listing.find("new.TK4"), std::string::npos);
  EXPECT_NE(listing.find("old.tk4"), std::string::npos);
  EXPECT_EQ(listing.find("notes.txt"), std::string::npos);
}

TEST_F(StartupTest, DriveLetterAsksForTheDisketteAndTestsIt) {
  makeDirectory("floppy");
  fs.mapDrive('A', hostPath("floppy"));
  std::string prompt;
  passTitle();
  path("a");
  snapshot("--> Insert diskette for drive A and press any key", &prompt);
  reply("--> Insert diskette for drive A and press any key", " ");
  name("s1");
  finish();
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_FALSE(prompt.empty());
  EXPECT_EQ(st.files().output().dataFile, "A:\\s1.TK4");
  EXPECT_TRUE(fileExists("floppy/s1.TK4"));
  EXPECT_FALSE(fileExists("floppy/write.dis"));
}

// The first letter of the upper-case path decides, so ARCHIVE brings the prompt for drive A, while
// the write test goes to the folder itself.
TEST_F(StartupTest, RelativePathStartingWithADiskLetterCountsAsADiskette) {
  makeDirectory("archive");
  passTitle();
  path("archive");
  reply("--> Insert diskette for drive A and press any key", " ");
  name("s1");
  finish();
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_EQ(st.files().output().dataFile, "ARCHIVE\\s1.TK4");
  EXPECT_TRUE(fileExists("archive/s1.TK4"));
  EXPECT_FALSE(fileExists("archive/write.dis"));
}

// The drives fail at different points: B has no host path, so no file is tried, while A has one
// but the test file cannot be made there. Both give the same message and one beep.
TEST_F(StartupTest, DisketteThatCannotBeWrittenAsksForThePathAgain) {
  // B: is not mapped, and A: points at a directory that is not there.
  fs.mapDrive('A', hostPath("gone"));
  passTitle();
  for (const char* drive : {"b", "a"}) {
    path(drive);
    reply(std::string("--> Insert diskette for drive ") + static_cast<char>(std::toupper(*drive)) +
              " and press any key",
          " ");
    reply("--> Check the diskette and press any key to continue", " ");
  }
  std::string failure;
  snapshot("### Opening file error", &failure);
  path("!");
  int bells = terminal.bells();
  RunOutcome r = start();
  EXPECT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_NE(failure.find("*** Diskette may be write protect or full"), std::string::npos);
  EXPECT_EQ(terminal.bells() - bells, 2);
  EXPECT_FALSE(st.files().output().open);
}

// The "x" is not one of the choices and is passed over. After Y the path is asked for a third
// time, since creating a folder does not choose it.
TEST_F(StartupTest, MissingDirectoryIsCreatedOnYesAndLeftOnNo) {
  passTitle();
  path("newdir");
  reply("--> Do you wish to create it [Y/N] ?", "xN");
  path("newdir");
  reply("--> Do you wish to create it [Y/N] ?", "Y");
  path("newdir");
  name("s1");
  finish();
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_TRUE(std::filesystem::is_directory(hostPath("NEWDIR")));
  EXPECT_EQ(st.files().output().dataFile, "NEWDIR\\s1.TK4");
  EXPECT_TRUE(fileExists("NEWDIR/s1.TK4"));
}

TEST_F(StartupTest, NoAnswerCreatesNothing) {
  passTitle();
  path("newdir");
  reply("--> Do you wish to create it [Y/N] ?", "n");
  path("!");
  RunOutcome r = start();
  EXPECT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_FALSE(std::filesystem::exists(hostPath("NEWDIR")));
  EXPECT_FALSE(std::filesystem::exists(hostPath("newdir")));
}

// A plain file cannot be listed as a folder, so creation is offered; it fails because the name is
// taken, and the file must come through unchanged.
TEST_F(StartupTest, PathThatCannotBeListedOrCreatedSaysSoAndAsksAgain) {
  writeFile("plain", "not a directory");
  passTitle();
  path("plain");
  reply("--> Do you wish to create it [Y/N] ?", "y");
  std::string failure;
  snapshot("could not be created", &failure);
  reply("--> Press any key to continue", " ");
  path("!");
  RunOutcome r = start();
  EXPECT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_NE(failure.find("### Directory PLAIN\\ could not be created"), std::string::npos);
  EXPECT_EQ(readFile("plain"), "not a directory");
}

// A folder that exists but cannot be read looks the same to the dialogue as a missing one: no
// listing, so the question comes up.
TEST_F(StartupTest, UnreadableDirectoryIsOfferedForCreation) {
  makeDirectory("locked");
  std::filesystem::permissions(hostPath("locked"), std::filesystem::perms::none);
  const ScopedPermissionChecks checks;  // root too, as CI runs
  ASSERT_TRUE(checks.enforced());
  // Proves the set-up first: if the folder could still be listed, the creation question would not
  // come and the test would say nothing about unreadable folders.
  std::error_code ec;
  std::filesystem::directory_iterator probe(hostPath("locked"), ec);
  ASSERT_TRUE(ec) << "the locked directory can still be listed";
  passTitle();
  path("locked");
  reply("--> Do you wish to create it [Y/N] ?", "n");
  path("!");
  RunOutcome r = start();
  EXPECT_EQ(r.end, RunEnd::Returned) << r.screen;
}

TEST_F(StartupTest, WrongLengthNameIsAskedAgainAndHashGoesBackToThePath) {
  std::string second;
  passTitle();
  path("");
  name("abcdefghi");
  name("");
  terminal.whenCondition(
      [&](const ScreenModel& s) {
        // The line appears once at first and once after each of the two refused names, so the
        // third appearance shows that both were refused. "abcdefghi" has nine characters, one too
        // many.
        if (occurrences(s.dump(), "*** To change path enter #") < 3) return false;
        second = s.dump();
        return true;
      },
      {});
  name("#");
  path("!");
  RunOutcome r = start();
  EXPECT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_EQ(second.find("###"), std::string::npos);  // asked again without a message
  EXPECT_FALSE(fileExists("abcdefghi.TK4"));
  EXPECT_FALSE(st.files().output().open);
}

// Two kinds of refusal end in the same message: "a/b" is turned down by its slash before a file is
// touched, and "d1" gets as far as the open, which fails because d1.TK4 is a folder.
TEST_F(StartupTest, NameTheFileSystemRefusesIsAskedAgain) {
  makeDirectory("d1.TK4");
  passTitle();
  path("");
  name("a/b");
  name("d1");
  std::string refusals;
  snapshot("d1.TK4 cannot be opened", &refusals);
  name("s1");
  finish();
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_NE(unwrapped(refusals).find("### Data file " + here() + "a/b.TK4 cannot be opened"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(hostPath("a")));
  EXPECT_EQ(st.files().output().dataName, "s1");
}

// Saying N closes old.TK4 and asks for a name again; the state afterwards must belong to s2 alone,
// with the three records counted for the old file gone.
TEST_F(StartupTest, ExistingDataFileNoAsksForANewName) {
  writeFile("old.TK4", records(3));
  passTitle();
  path("");
  name("old");
  std::string question;
  snapshot("  [Y/N] ? ", &question);
  reply("  [Y/N] ? ", "qN");
  name("s2");
  finish();
  int bells = terminal.bells();
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_NE(unwrapped(question).find("--> Append to File :  " + here() + "old.TK4  [Y/N] ? "),
            std::string::npos);
  EXPECT_EQ(terminal.bells() - bells, 1);  // the "q"
  EXPECT_EQ(st.files().output().dataName, "s2");
  EXPECT_EQ(st.files().output().recordCount, 0);
  EXPECT_FALSE(st.files().output().appendMode);
  EXPECT_EQ(readFile("old.TK4"), records(3));
}

TEST_F(StartupTest, ExistingDataFileYesAppendsAfterItsRecords) {
  writeFile("old.TK4", records(3));
  writeFile("old.TXT", "TARVO report\r\n");
  passTitle();
  path("");
  name("old");
  reply("  [Y/N] ? ", "y");
  finish();
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_EQ(st.files().output().recordCount, 3);  // the next specimen becomes record 4
  EXPECT_TRUE(st.files().output().appendMode);
  EXPECT_EQ(readFile("old.TXT"), "TARVO report\r\n");
}

// There is no old.TXT at all. The "y" is not among C and E and is passed over; the small "c"
// counts as C.
TEST_F(StartupTest, MissingReportWhileAppendingWarnsAndContinuesOnC) {
  writeFile("old.TK4", records(3));
  passTitle();
  path("");
  name("old");
  reply("  [Y/N] ? ", "Y");
  std::string warning;
  snapshot("--> Continue or Exit program [C/E] ? ", &warning);
  reply("--> Continue or Exit program [C/E] ? ", "yc");
  finish();
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_NE(warning.find("Warning "), std::string::npos);
  EXPECT_NE(unwrapped(warning).find("*** Associate Text file  " + here() +
                                    "old.TXT  is empty but Append was set"),
            std::string::npos);
  EXPECT_NE(warning.find("*** Text file was probably removed"), std::string::npos);
  EXPECT_TRUE(fileExists("old.TXT"));  // created afresh
  EXPECT_EQ(st.files().output().recordCount, 3);
}

// Only the first line of the report is looked at, so the later lines do not prevent the warning. E
// leaves the configuration file as it was.
TEST_F(StartupTest, ReportWithAnEmptyFirstLineWarnsAndEndsOnEWithoutSaving) {
  writeFile("old.TK4", records(3));
  writeFile("old.TXT", "\r\nlater lines\r\n");
  std::string config = readFile("ZUZOR4.CFG");
  passTitle();
  path("");
  name("old");
  reply("  [Y/N] ? ", "Y");
  reply("--> Continue or Exit program [C/E] ? ", "e");
  int bells = terminal.bells();
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Terminated) << r.screen;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(row(23).substr(51, 28), "      *** Program terminated");
  EXPECT_EQ(terminal.bells() - bells, 2);  // the warning and the end tone
  EXPECT_EQ(readFile("ZUZOR4.CFG"), config);
  EXPECT_EQ(st.files().output().dataFd, -1);
}

// The record scan refuses the file, so the run ends right after the name, with no append question.
// The 1000 records of 82 bytes must still be there afterwards.
TEST_F(StartupTest, DataFileWithAThousandNamedRecordsEndsAtOnce) {
  writeFile("full.TK4", records(1000));
  std::string config = readFile("ZUZOR4.CFG");
  passTitle();
  path("");
  name("full");
  int bells = terminal.bells();
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Terminated) << r.screen;
  // A refused start: not the status of a run that ended well, and the reason outlives the
  // screen.
  EXPECT_EQ(r.status, kRefusedStartStatus);
  EXPECT_EQ(r.reason, "Invalid Data File : " + here() + "full.TK4");
  EXPECT_NE(unwrapped(r.screen).find("### Invalid Data File : " + here() + "full.TK4"),
            std::string::npos);
  EXPECT_EQ(r.screen.find("Program terminated"), std::string::npos);
  EXPECT_EQ(terminal.bells(), bells);  // no tone
  EXPECT_EQ(readFile("ZUZOR4.CFG"), config);
  EXPECT_EQ(st.files().output().dataFd, -1);
  EXPECT_EQ(readFile("full.TK4").size(), 82000u);
}

// The first record is all zero bytes and two named ones follow. Counting only up to the zeroed
// record would give 0 and treat the file as new, so the scan has to look further.
TEST_F(StartupTest, DataFileWithRecordsAfterAZeroNameIsRefusedNotOverwritten) {
  std::string bytes = std::string(82, '\0') + records(2);
  writeFile("gap.TK4", bytes);
  passTitle();
  path("");
  name("gap");
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Terminated) << r.screen;
  EXPECT_NE(unwrapped(r.screen).find("### Invalid Data File : " + here() + "gap.TK4"),
            std::string::npos);
  EXPECT_EQ(readFile("gap.TK4"), bytes);
}

// 100 bytes are one whole record of 82 and 18 bytes of the second. Whether the piece counts is
// left open, hence 1 or 2. No report exists, so the warning comes and is answered with C.
TEST_F(StartupTest, DataFileCutInsideARecordIsScannedNotTrusted) {
  writeFile("cut.TK4", records(2).substr(0, 100));
  passTitle();
  path("");
  name("cut");
  reply("  [Y/N] ? ", "Y");
  reply("--> Continue or Exit program [C/E] ? ", "C");
  finish();
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_GE(st.files().output().recordCount, 1);
  EXPECT_LE(st.files().output().recordCount, 2);
}

// "=" picks the non-oriented way where manualInput sends "<", so finish() cannot be used. The
// input way and the nonOriented flag must agree.
TEST_F(StartupTest, NonOrientedWayIsRemembered) {
  passTitle();
  path("");
  name("s1");
  terminal.when("--> Select way how to input data", "=");
  passSummary();
  RunOutcome r = start();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_EQ(st.files().inputWay(), InputWay::NonOriented);
  EXPECT_TRUE(st.files().nonOriented());
}

}  // namespace
}  // namespace tarvo
