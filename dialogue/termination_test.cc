/*
 * Runs the ways of ending against a simulated terminal, instrument and clock, and checks the
 * outcome together with what was left behind: the configuration file, the open files, the port,
 * the bell count and the corner of the screen. The fixture writes and loads a standard
 * configuration first, so a test can tell a saved change from one that stayed in memory.
 */
#include "dialogue/termination.h"

#include <gtest/gtest.h>

#include "dialogue/configuration.h"
#include "dialogue/link_check.h"
#include "files/file_access.h"
#include "tests/config_seed.h"
#include "tests/scenario.h"

namespace tarvo {
namespace {

struct TerminationTest : Scenario {
  TerminationTest() {
    writeStandardConfiguration();
    loadConfiguration(st);
  }
  // The instrument answers and the link is up, as after the main menu's first check.
  void bringLinkUp() {
    ASSERT_EQ(run([this] { checkLink(st.wiring(), st.settings(), st.link()); }).end,
              RunEnd::Returned);
    ASSERT_TRUE(st.link().linkOk());
  }
  // Columns 52 to 79, the 28 characters where the question and the end message appear.
  std::string corner(int r) const { return row(r).substr(51, 28); }
};

TEST_F(TerminationTest, ExitConfirmedWithTheLinkUpStopsTheInstrumentAndSaves) {
  bringLinkUp();
  // Changed in memory, reaches the file with the exit save.
  seedConfig(st.settings(), [](InstrumentConfig& cfg) { cfg.specimenVolume = 7.5f; });
  st.files().dataFileOpened(hostPath("s1.TK4"), hostPath("s1.TXT"),
                            openRecordFile(hostPath("s1.TK4")));
  st.files().reportOpened(openAppendFile(hostPath("s1.TXT")));
  console.setKeyLabel(10, " Exit");
  console.armFunctionKeys();
  // Counted after the link check, so that the comparison below sees only the bytes sent by the
  // exit.
  std::size_t sent = instrument.receivedBytes().size();
  reply("    --> Confirm Exit [Y/N] ? ", "y");
  RunOutcome r = run([this] { confirmExit(st); });
  ASSERT_EQ(r.end, RunEnd::Terminated) << r.screen;
  EXPECT_EQ(r.status, 0);
  // The byte 0x1b is 27, the stop byte, and it must be the only one sent.
  EXPECT_EQ(instrument.receivedBytes().substr(sent), std::string(1, '\x1b'));
  // A saved line takes 76 bytes: 29 before the label column, 45 of label and 2 for CR LF. Skipping
  // two lines reaches the specimen volume, where 7.5 in the template ###.## reads "  7.50".
  EXPECT_EQ(readFile("ZUZOR4.CFG").substr(2 * 76, 6), "  7.50");
  EXPECT_EQ(corner(23), "      *** Program terminated");
  // The message starts in column 52 with six blanks, so column 58 holds its first asterisk.
  EXPECT_EQ(console.screen().at(23, 58).colour, kBrightWhite);
  EXPECT_FALSE(console.keyLineShown());
  EXPECT_FALSE(console.isArmed(10));
  EXPECT_EQ(st.files().output().dataFd, -1);
  EXPECT_EQ(st.files().output().reportFd, -1);
  EXPECT_FALSE(st.link().portOpen());
  EXPECT_EQ(terminal.bells(), 2);  // the question and the end tone
}

TEST_F(TerminationTest, AnyOtherAnswerErasesTheQuestionAndChangesNothing) {
  for (Key answer : {Key{'n'}, Key{'N'}, Key{kKeyEscape}, Key{'x'}, Key{kKeyEnter}}) {
    // Puts text in row 1 of the corner, so that the later check shows the question really blanks
    // it.
    console.moveCursor(1, 52);
    console.print("         GR4M* +0184 +1367 ");
    console.setKeyLabel(10, " Exit");
    console.armFunctionKeys();
    int bells = terminal.bells();
    console.render();  // as the menu's wait does between two presses of F10
    reply("    --> Confirm Exit [Y/N] ? ", std::vector<Key>{answer});
    RunOutcome r = run([this] { confirmExit(st); });
    ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
    EXPECT_EQ(corner(23), std::string(28, ' '));
    EXPECT_EQ(corner(1), std::string(28, ' '));
    // One bell for the question and none for an end tone, as a cancelled exit never reaches the
    // termination sequence.
    EXPECT_EQ(terminal.bells() - bells, 1);
    EXPECT_TRUE(console.keyLineShown());
    EXPECT_TRUE(console.isArmed(1));
  }
  EXPECT_FALSE(fileExists("s1.TK4"));
}

TEST_F(TerminationTest, KeyTypedAtTheMenuBeforeF10DoesNotConfirmTheExit) {
  console.setKeyLabel(10, " Exit");
  console.setKeyHandler(10, [this] { confirmExit(st); });
  console.armFunctionKeys();
  double start = clock.now();
  terminal.type("y");  // a stray key nobody reads, then F10 five seconds later
  // Sends F10 once more than five seconds have passed, by which time the "y" has long been waiting
  // unread.
  terminal.whenCondition([this, start](const ScreenModel&) { return clock.now() > start + 5; },
                         {functionKey(10)});
  reply("    --> Confirm Exit [Y/N] ? ", "n");
  // Six seconds leave room for F10 to arrive during the wait and run its handler.
  RunOutcome r = run([this] { console.waitSeconds(6.0); });
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  // Shows that F10 and the "n" were both used up, so the run did not return merely because the
  // question never came.
  EXPECT_TRUE(terminal.scriptDone());
  EXPECT_EQ(corner(23), std::string(28, ' '));
}

TEST_F(TerminationTest, ExitWithTheLinkDownSendsNothing) {
  // No link check has run in this test, so linkOk is false and the stop byte is skipped.
  std::size_t sent = instrument.receivedBytes().size();
  reply("    --> Confirm Exit [Y/N] ? ", "Y");
  RunOutcome r = run([this] { confirmExit(st); });
  ASSERT_EQ(r.end, RunEnd::Terminated) << r.screen;
  EXPECT_EQ(instrument.receivedBytes().size(), sent);
}

TEST_F(TerminationTest, StartupExitLeavesTheConfigurationAlone) {
  std::string before = readFile("ZUZOR4.CFG");
  // Changed in memory only; the file must still match the text read before.
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.specimenVolume = 1.0f; });
  RunOutcome r = run([this] { terminateProgram(st, false); });
  ASSERT_EQ(r.end, RunEnd::Terminated);
  EXPECT_EQ(readFile("ZUZOR4.CFG"), before);
  EXPECT_EQ(corner(23), "      *** Program terminated");
  EXPECT_EQ(terminal.bells(), 1);  // the tone
}

TEST_F(TerminationTest, TerminationRequestEndsQuietlyWithFilesClosed) {
  std::string before = readFile("ZUZOR4.CFG");
  // An open data file gives the request something to close, which the -1 descriptor below
  // confirms.
  st.files().dataFileOpened(hostPath("s1.TK4"), hostPath("s1.TXT"),
                            openRecordFile(hostPath("s1.TK4")));
  double started = clock.now();
  RunOutcome r = run([this] { endOnTerminationRequest(st); });
  ASSERT_EQ(r.end, RunEnd::Terminated);
  EXPECT_EQ(st.files().output().dataFd, -1);
  EXPECT_EQ(readFile("ZUZOR4.CFG"), before);
  EXPECT_EQ(terminal.bells(), 0);
  EXPECT_EQ(clock.now(), started);  // nothing waited
}

}  // namespace
}  // namespace tarvo
