/*
 * Drives the corner functions through a real Console on a scripted terminal and a virtual clock,
 * then reads back cell text, cell colours, bells and elapsed time. Screen bundles these parts; the
 * fixture tests inherit it, while the wrong-format test builds one per table row. Pauses are
 * measured as differences on the virtual clock.
 */
#include "console/instrument_corner.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal_scripted.h"
#include "platform/virtual_waiter.h"

namespace tarvo {
namespace {

// Member order matters: the waiter is built from the clock and terminal, and the console from all
// three, so they must be declared first.
struct Screen {
  VirtualClock clock;
  ScriptedTerminal terminal;
  VirtualWaiter waiter{clock, terminal};
  Console console{terminal, clock, waiter};

  // Column 52 is index 51 in the row's text.
  std::string corner(int row) const { return console.rowText(row).substr(51, 28); }
  bool colourRun(int row, int column, int length, int colour) const {
    for (int c = column; c < column + length; ++c)
      if (console.screen().at(row, c).colour != colour) return false;
    return true;
  }
};

struct CornerFixture : Screen, ::testing::Test {};

TEST(InstrumentCorner, TailAndAlignmentKeepTheLast28Characters) {
  struct Row {
    std::string text, tail;
  };
  const std::string x28(28, 'x');
  const Row rows[] = {
      {"", ""},
      {"Ok", "Ok"},
      {x28, x28},
      {"ab" + x28, x28},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(cornerTail(row.text), row.tail);
    std::string aligned = rightAligned(row.text);
    EXPECT_EQ(aligned.size(), 28u);
    EXPECT_EQ(aligned.substr(28 - row.tail.size()), row.tail);
    // The first non-blank shows where the padding ends: 28 - 2 = 26 for "Ok"; the empty text is
    // all blanks and gives npos.
    EXPECT_EQ(aligned.find_first_not_of(' '),
              row.tail.empty() ? std::string::npos : 28 - row.tail.size());
  }
}

TEST_F(CornerFixture, OkGoesOnTheSecondRowWithAPauseAndOtherRepliesOnTheFirst) {
  // Filling row 1 first proves that "Ok" leaves it alone and that the next reply blanks what it
  // does not cover.
  console.moveCursor(1, 52);
  console.print(std::string(28, '#'));
  const double start = clock.now();
  showReply(console, "Ok");
  EXPECT_GT(clock.now() - start, 0.7);
  EXPECT_LT(clock.now() - start, 0.71);
  EXPECT_EQ(corner(2), std::string(26, ' ') + "Ok");
  EXPECT_TRUE(colourRun(2, 78, 2, kLightGreen));
  EXPECT_EQ(corner(1), std::string(28, '#'));  // row 1 stays

  // Five characters end at column 79, so they start at 75 with 23 blanks before them.
  showReply(console, "a\nb\rc");
  EXPECT_EQ(corner(1), std::string(23, ' ') + "a b c");
  EXPECT_TRUE(colourRun(1, 75, 5, kLightGreen));
  EXPECT_EQ(console.colour(), kNormal);
}

TEST_F(CornerFixture, MeasurementEchoFollowsTheDotsAndTurnsRedWhenCut) {
  showMeasurementDots(console);
  echoMeasurement(console, "G", false);
  echoMeasurement(console, "G1", false);
  // "G" and "1" replace the dots at columns 54 and 55, leaving 24 of the 26.
  EXPECT_EQ(corner(1), "  G1" + std::string(24, '.'));
  EXPECT_TRUE(colourRun(1, 54, 2, kLightGreen));
  EXPECT_TRUE(colourRun(1, 56, 24, kNormal));

  const std::string cut(27, 'z');
  echoMeasurement(console, cut, true);
  // The 27 bytes start at column 53, so only column 52 keeps its blank.
  EXPECT_EQ(corner(1), " " + cut);
  EXPECT_TRUE(colourRun(1, 53, 27, kLightRed));
  EXPECT_EQ(console.colour(), kNormal);
}

TEST_F(CornerFixture, NoMessageClearsTheMeasurementHintOnlyForAMeasurementWait) {
  for (bool measurementWait : {false, true}) {
    SCOPED_TRACE(measurementWait);
    for (int row : {2, 23}) cornerMessage(console, row, std::string(28, '*'), kYellow, false);
    showNoMessage(console, "     ### No message received", measurementWait);
    EXPECT_EQ(corner(1), "     ### No message received");
    EXPECT_TRUE(colourRun(1, 52, 28, kLightRed));
    EXPECT_EQ(corner(23), std::string(28, ' '));
    EXPECT_EQ(corner(2), measurementWait ? std::string(28, ' ') : std::string(28, '*'));
  }
  // The count runs over both passes of the loop, one bell for each notice's tone.
  EXPECT_EQ(terminal.bells(), 2);
}

TEST(InstrumentCorner, WrongFormatArmsEscapeAndPausesOnlyWhenTheComponentsAreUsed) {
  struct Row {
    bool warned, used;
    bool shown, armed;
    double pause;
  };
  // With components used, the 20-tick tone adds 20 / 18.2, about 1.1 s, to the 5 s pause.
  const Row rows[] = {
      {false, false, false, false, 0},
      {true, false, true, true, 0},
      {true, true, true, true, 5 + 20 / 18.2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.warned) + std::to_string(row.used));
    // A new Screen for each row, because showWrongFormat leaves Escape armed and that would spoil
    // the next row's check.
    Screen f;
    const double start = f.clock.now();
    showWrongFormat(f.console, row.warned, row.used, [] {});
    EXPECT_EQ(f.corner(2) == "  ## Illegal message format!", row.shown);
    EXPECT_EQ(f.console.isArmed(kEscapeEntry), row.armed);
    EXPECT_NEAR(f.clock.now() - start, row.pause, 0.02);
    EXPECT_EQ(f.console.colour(), kNormal);
  }
}

}  // namespace
}  // namespace tarvo
