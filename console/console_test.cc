#include "console/console.h"

#include <gtest/gtest.h>

#include "platform/serial.h"
#include "platform/terminal_scripted.h"
#include "platform/virtual_waiter.h"

namespace tarvo {
namespace {

struct ConsoleFixture : ::testing::Test {
  VirtualClock clock;
  ScriptedTerminal terminal;
  VirtualWaiter waiter{clock, terminal};
  Console console{terminal, clock, waiter};

  // Runs step boundaries until the script is used up (or a pass budget runs out).
  void runSteps(int passes = 20) {
    for (int i = 0; i < passes; ++i) console.step(clock.now() + 0.05);
  }
};

TEST_F(ConsoleFixture, ArmedKeyRunsItsHandlerAtTheStepBoundary) {
  int runs = 0;
  console.setKeyHandler(3, [&] { ++runs; });
  console.armKey(3);
  terminal.press(functionKey(3));
  EXPECT_EQ(runs, 0);  // nothing runs between step boundaries
  console.step(clock.now() + 0.05);
  EXPECT_EQ(runs, 1);
}

TEST_F(ConsoleFixture, DisarmedFunctionKeyIsAnOrdinaryKeystroke) {
  console.setKeyHandler(1, [] { FAIL() << "disarmed key must not trap"; });
  terminal.press(functionKey(1));
  std::string k = console.readKey();
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0], '\0');
  EXPECT_EQ(k[1], 59);  // the second code of F1
}

// With the notice set, a disarmed position key at a trapping step boundary is told and
// not kept as type-ahead; a prompt reading keys still gets it; F7-F10 are not position keys.
TEST_F(ConsoleFixture, DisarmedPositionKeyIsToldWhileTheNoticeIsSet) {
  int told = 0;
  console.noticeDisarmedPositionKeys([&] { ++told; });
  terminal.press(functionKey(3)).press(functionKey(9));
  runSteps();
  EXPECT_EQ(told, 1);
  std::string k = console.readKey();  // F9 waited as type-ahead
  EXPECT_EQ(k[1], 67);

  terminal.press(functionKey(2));
  k = console.readKey();
  EXPECT_EQ(k[1], 60);  // the prompt's
  EXPECT_EQ(told, 1);

  console.noticeDisarmedPositionKeys({});
  terminal.press(functionKey(4));
  runSteps();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(console.readKey()[1], 62);
}

TEST_F(ConsoleFixture, TrappedKeyDuringAPromptRunsAfterThePrompt) {
  std::vector<std::string> order;
  console.setKeyHandler(5, [&] { order.push_back("handler"); });
  console.armKey(5);
  terminal.press(functionKey(5)).type("y");
  std::string k = console.readKey();
  order.push_back("prompt " + k);
  console.step(clock.now() + 0.05);
  EXPECT_EQ(order, (std::vector<std::string>{"prompt y", "handler"}));
}

TEST_F(ConsoleFixture, OwnEntrySuspendedUnlessTheHandlerArmsItAnew) {
  int outer = 0, inner = 0;
  // A handler that does not re-arm its key: a second press while it runs is dropped.
  console.setKeyHandler(2, [&] {
    ++outer;
    terminal.press(functionKey(2));
    for (int i = 0; i < 3; ++i) console.step(clock.now() + 0.05);
  });
  console.armKey(2);
  terminal.press(functionKey(2));
  runSteps(3);
  EXPECT_EQ(outer, 1);

  // A handler that binds and arms its own key anew: the press runs the new binding, nested.
  outer = 0;
  console.setKeyHandler(7, [&] {
    ++outer;
    console.setKeyHandler(7, [&] { ++inner; });
    console.armKey(7);
    terminal.press(functionKey(7));
    for (int i = 0; i < 10 && inner == 0; ++i) console.step(clock.now() + 0.05);
  });
  console.armKey(7);
  terminal.press(functionKey(7));
  runSteps(3);
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(inner, 1);
}

TEST_F(ConsoleFixture, EscapeFiresTheEscapeEntryOnlyWhenArmed) {
  int runs = 0;
  console.armEscapeKeys([&] { ++runs; });
  terminal.press(Key{kKeyEscape});
  runSteps(2);
  EXPECT_EQ(runs, 1);
  console.disarmEscapeKeys();
  terminal.press(Key{kKeyEscape});
  EXPECT_EQ(console.readKey(), std::string(1, 27));
  EXPECT_EQ(runs, 1);
}

TEST_F(ConsoleFixture, DroppedFunctionKeysAreNeitherTrappedNorQueued) {
  int runs = 0;
  console.setKeyHandler(1, [&] { ++runs; });
  console.armKey(1);
  console.setDropFunctionKeys(true);
  terminal.press(functionKey(1)).press(functionKey(4)).type("n");
  EXPECT_EQ(console.readKey(), "n");
  runSteps(2);
  EXPECT_EQ(runs, 0);
}

TEST_F(ConsoleFixture, DroppingAlsoDropsPressesWaitingForTheirHandler) {
  int runs = 0;
  console.setKeyHandler(1, [&] { ++runs; });
  console.setKeyHandler(5, [&] {
    console.setDropFunctionKeys(true);  // a routine that must not be interrupted
    runSteps(3);
    console.setDropFunctionKeys(false);
  });
  console.armKey(1);
  console.armKey(5);
  terminal.press(functionKey(5)).press(functionKey(1));  // both in the same pass
  runSteps(3);
  EXPECT_EQ(runs, 0);
}

TEST_F(ConsoleFixture, WaitSecondsEndsJustAfterItsLength) {
  double start = clock.now();
  console.waitSeconds(10);
  EXPECT_GT(clock.now() - start, 10.0);
  EXPECT_LT(clock.now() - start, 10.02);
}

TEST_F(ConsoleFixture, HandlersRunDuringATimedPause) {
  int runs = 0;
  console.setKeyHandler(10, [&] { ++runs; });
  console.armKey(10);
  terminal.whenCondition([&](const ScreenModel&) { return clock.now() > 1003.0; },
                         {functionKey(10)});
  console.waitSeconds(5);
  EXPECT_EQ(runs, 1);
}

// Records the deadline of every wait and jumps the clock to it; an endless wait ends with
// a keystroke, the only thing that could end it.
struct RecordingWaiter : InputWaiter {
  RecordingWaiter(VirtualClock& c, ScriptedTerminal& t) : clock(c), terminal(t) {}
  void waitUntil(double deadline, bool) override {
    deadlines.push_back(deadline);
    if (deadlines.size() > 1000) throw ScriptStuck{"the wait never ends"};
    if (deadline == kNoDeadline) {
      terminal.press(Key{'k'});
    } else if (deadline > clock.now()) {
      clock.set(deadline);
    }
  }
  VirtualClock& clock;
  ScriptedTerminal& terminal;
  std::vector<double> deadlines;
};

// A waiter that knows the keyboard stayed quiet spares the pass its terminal read: the
// wake for a reply byte goes straight to the line. Keys come at the next pass whose wait
// the keyboard ended.
TEST(ConsoleWaits, APassAfterAQuietKeyboardDoesNotAskTheTerminal) {
  struct CountingTerminal : ScriptedTerminal {
    std::optional<Key> pollKey() override {
      ++polls;
      return ScriptedTerminal::pollKey();
    }
    int polls = 0;
  };
  struct QuietWaiter : InputWaiter {
    void waitUntil(double, bool) override {}
    bool keyboardQuiet() const override { return quiet; }
    bool quiet = true;
  };
  VirtualClock clock;
  CountingTerminal terminal;
  QuietWaiter waiter;
  Console console(terminal, clock, waiter);
  terminal.press(Key{'k'});
  console.stepOnLine(clock.now() + 1);
  EXPECT_EQ(terminal.polls, 0);
  waiter.quiet = false;
  EXPECT_EQ(console.readKey(), "k");
  EXPECT_GT(terminal.polls, 0);
}

// Nothing but an event or the deadline ends a wait: a pause is one sleep to its end and an
// idle wait for a key is one sleep without a limit, not a wake-up every few milliseconds.
TEST(ConsoleWaits, EachWaitIsOneSleepToItsDeadline) {
  VirtualClock clock;
  ScriptedTerminal terminal;
  RecordingWaiter waiter(clock, terminal);
  Console console(terminal, clock, waiter);
  for (double seconds : {0.5, 0.7, 1.5, 10.0}) {
    SCOPED_TRACE(seconds);
    waiter.deadlines.clear();
    const double start = clock.now();
    console.waitSeconds(seconds);
    // More than `seconds`: the pause ends just past its length.
    EXPECT_EQ(waiter.deadlines, (std::vector<double>{start + seconds + 1e-6}));
    EXPECT_EQ(clock.now(), start + seconds + 1e-6);
  }
  waiter.deadlines.clear();
  double start = clock.now();
  console.tone(1000, 5);
  EXPECT_EQ(waiter.deadlines, (std::vector<double>{start + 5 / 18.2}));

  waiter.deadlines.clear();
  EXPECT_EQ(console.readKey(), "k");
  EXPECT_EQ(waiter.deadlines, (std::vector<double>{kNoDeadline}));
}

// A line with one byte waiting that nobody reads.
struct UnreadLine : SerialPort {
  const Clock& clock;
  explicit UnreadLine(const Clock& c) : clock(c) {}
  bool open() override { return true; }
  void close() override {}
  bool isOpen() const override { return true; }
  int bytesWaiting() override { return 1; }
  ReadResult readByte() override { return {}; }
  bool writeByte(std::uint8_t) override { return true; }
  double nextArrivalTime() const override { return clock.now(); }
};

TEST_F(ConsoleFixture, OnlyLoopsThatReadTheLineAreWokenByIt) {
  UnreadLine line(clock);
  waiter.watchSerial(&line);
  double start = clock.now();
  console.waitSeconds(5);  // would spin (or count as stuck) if the byte woke the pause
  EXPECT_GT(clock.now() - start, 5.0);
  start = clock.now();
  console.stepOnLine(start + 3);
  EXPECT_EQ(clock.now(), start);  // a reading loop wakes at once for the byte
}

TEST_F(ConsoleFixture, ReadKeyWithNoScriptedKeyFailsInsteadOfHanging) {
  EXPECT_THROW(console.readKey(), ScriptStuck);
}

TEST_F(ConsoleFixture, LineEndAtTheWindowBottomScrollsOnlyTheWindow) {
  console.showKeyLine();
  console.setKeyLabel(1, " MEAS ");
  console.moveCursor(1, 1);
  console.print("first");
  console.moveCursor(24, 1);
  console.printLine("last");
  EXPECT_EQ(console.rowText(23).substr(0, 4), "last");
  EXPECT_EQ(console.rowText(1).substr(0, 5), std::string(5, ' '));
  EXPECT_EQ(console.rowText(25).substr(0, 7), "1 MEAS ");
  EXPECT_EQ(console.cursorRow(), 24);
}

TEST_F(ConsoleFixture, ClearMessageAreaLeavesTheRestAlone) {
  for (int r = 18; r <= 24; ++r) {
    console.moveCursor(r, 1);
    console.print("x");
  }
  console.clearMessageArea();
  EXPECT_EQ(console.rowText(19)[0], 'x');
  for (int r = 20; r <= 24; ++r) EXPECT_EQ(console.rowText(r)[0], ' ') << r;
  console.moveCursor(24, 1);
  console.printLine("y");  // the window is rows 1-24 again: row 19 scrolls up
  EXPECT_EQ(console.rowText(18)[0], 'x');
}

TEST_F(ConsoleFixture, TabToAColumnAlreadyPassedGoesToTheNextRow) {
  console.moveCursor(5, 40);
  console.tabTo(30);
  EXPECT_EQ(console.cursorRow(), 6);
  EXPECT_EQ(console.cursorColumn(), 30);
}

TEST_F(ConsoleFixture, LinePromptEditsAndEchoes) {
  console.moveCursor(3, 1);
  terminal.type(std::string("AB") + char(kKeyBackspace) + "C\r");
  EXPECT_EQ(console.readLineText("Name "), "AC");
  EXPECT_EQ(console.rowText(3).substr(0, 9), "Name ? AC");
  EXPECT_EQ(console.cursorRow(), 4);
}

TEST_F(ConsoleFixture, PastedLineArrivesWholeAtALinePrompt) {
  // A paste or a barcode scanner hands over the whole line between two passes.
  const std::string path = "C:\\LAB\\DATA\\SITE2024\\CORES\\2024";
  console.moveCursor(3, 1);
  terminal.type(path + "\r");
  EXPECT_EQ(console.readLineText("Path "), path);
  EXPECT_EQ(console.rowText(3).substr(0, 7 + path.size()), "Path ? " + path);
  EXPECT_EQ(terminal.bells(), 0);
}

TEST_F(ConsoleFixture, IrreversibleQuestionTakesOnlyKeysPressedOnceItIsShown) {
  int handled = 0;
  console.setKeyHandler(5, [&] { ++handled; });
  console.armKey(5);
  // A stray key the menu's wait already queued, one the terminal still holds, and an
  // armed key: all pressed before the question was on screen.
  terminal.type("y");
  console.step(clock.now() + 0.05, false);
  terminal.type("Y").press(functionKey(5));
  console.moveCursor(23, 1);
  console.print("Confirm [Y/N] ?");
  terminal.when("Confirm [Y/N] ?", "xn");
  EXPECT_EQ(console.askChoice("YN", Settles::Irreversibly), 'N');
  EXPECT_EQ(terminal.bells(), 1);  // the "x" typed after it
  console.step(clock.now() + 0.05);
  EXPECT_EQ(handled, 1);  // a trapped key still runs its handler after the prompt
}

TEST_F(ConsoleFixture, OrdinaryQuestionKeepsTypeAhead) {
  terminal.type("q");
  console.step(clock.now() + 0.05, false);
  terminal.type("c");
  console.print("Continue or Exit [C/E] ?");
  EXPECT_EQ(console.askChoice("CE"), 'C');
  EXPECT_EQ(terminal.bells(), 1);
}

// Keys no prompt reads are kept up to the bound. One more drops the whole burst with a
// beep, and the keys typed after it too, so no prompt takes the cut-off start of an answer;
// the next prompt says so while it reads, on a row the screen leaves blank.
TEST_F(ConsoleFixture, TypeAheadBeyondTheBoundIsDroppedWholeAndTheNextPromptSaysSo) {
  const std::string note = "Too many keys typed ahead";
  auto showsNote = [note](const ScreenModel& s) {
    return s.dump().find(note) != std::string::npos;
  };
  terminal.type("SB01A\rNRM\r210,4\r");  // sixteen keys: each line reaches its prompt whole
  console.step(clock.now() + 0.05, false);
  EXPECT_EQ(console.readRawLine(), "SB01A");
  EXPECT_EQ(console.readRawLine(), "NRM");
  EXPECT_EQ(console.readRawLine(), "210,4");
  EXPECT_EQ(terminal.bells(), 0);

  terminal.type("SB01A\rNRM\r210,45\r");  // seventeen
  console.step(clock.now() + 0.05, false);
  EXPECT_EQ(terminal.bells(), 1);
  terminal.type("30,40\rn");  // the rest of the burst, still before any prompt
  console.step(clock.now() + 0.05, false);
  EXPECT_EQ(terminal.bells(), 2);

  console.moveCursor(10, 1);
  terminal.whenCondition(showsNote, keysOf("X\r"));
  EXPECT_EQ(console.readLineText("Specimen name "), "X");
  EXPECT_FALSE(showsNote(console.screen()));  // shown over the screen, never written into it
  console.render();
  EXPECT_FALSE(terminal.shows(note));  // gone once the prompt has its answer
  terminal.type("y");                  // and type-ahead is kept again
  console.step(clock.now() + 0.05, false);
  EXPECT_EQ(console.askKey(), "Y");
}

TEST_F(ConsoleFixture, AnyKeyQuestionGivesTheKeyUpperCased) {
  terminal.type("q");
  console.step(clock.now() + 0.05, false);
  terminal.type("w");
  console.print("Sure [Y/N] ?");
  terminal.when("Sure [Y/N] ?", "y");
  EXPECT_EQ(console.askKey(), "Q");                       // type-ahead answers an ordinary question
  EXPECT_EQ(console.askKey(Settles::Irreversibly), "Y");  // the stray "w" is dropped
  terminal.press(functionKey(3));
  EXPECT_EQ(console.askKey(), keyText(functionKey(3)));
  EXPECT_EQ(terminal.bells(), 0);
}

TEST_F(ConsoleFixture, NumberPromptAsksAgainUntilItGetsANumber) {
  console.moveCursor(3, 1);
  terminal.type("abc\r").type("\r");
  EXPECT_EQ(console.readLineNumber(" Volume "), 0.0f);
  EXPECT_EQ(console.rowText(4).substr(0, 15), "Redo from start");
  EXPECT_EQ(console.rowText(5).substr(0, 10), " Volume ? ");
}

TEST_F(ConsoleFixture, ShowIllegalValueBeepsAndPausesOneSecond) {
  double start = clock.now();
  console.moveCursor(20, 1);
  console.showIllegalValue();
  EXPECT_EQ(terminal.bells(), 1);
  EXPECT_GT(clock.now() - start, 1.0);
  EXPECT_EQ(console.rowText(20).substr(0, 14), " Illegal value");
}

TEST_F(ConsoleFixture, LabelHelpersSetLabelsAndArming) {
  console.setKeyLabel(4, " SVol ");
  console.armFunctionKeys();
  EXPECT_TRUE(console.keyLineShown());
  EXPECT_TRUE(console.isArmed(4));
  console.blankFunctionKeys();
  EXPECT_EQ(console.keyLabel(4), "     ");
  EXPECT_FALSE(console.isArmed(4));
  EXPECT_TRUE(console.keyLineShown());
  console.clearFunctionKeys();
  EXPECT_EQ(console.keyLabel(4), "");
  EXPECT_FALSE(console.keyLineShown());
  EXPECT_EQ(console.rowText(25), std::string(80, ' '));
}

}  // namespace
}  // namespace tarvo
