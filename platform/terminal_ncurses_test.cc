#include "platform/terminal_ncurses.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/clock.h"

namespace tarvo {
namespace {

// The terminal under test draws on the slave of a pseudo-terminal of 80 x 25; the test
// reads what it sends on the master and types there.
class NcursesTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    winsize ws{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
  }
  void TearDown() override {
    terminal_.shutdown();
    ::close(master_);
    ::close(slave_);
  }
  void start() {
    std::string error;
    ASSERT_TRUE(terminal_.start(&error, slave_, slave_)) << error;
    received();
  }
  // What the terminal has sent since the last call.
  std::string received() {
    std::string s;
    pollfd p{master_, POLLIN, 0};
    char buf[4096];
    while (poll(&p, 1, 10) == 1 && (p.revents & POLLIN)) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, static_cast<size_t>(n));
    }
    return s;
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::vector<int> keys() {
    std::vector<int> codes;
    while (std::optional<Key> k = terminal_.pollKey()) codes.push_back(k->code);
    return codes;
  }
  void resize(unsigned short rows, unsigned short cols) {
    winsize ws{rows, cols, 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
    raise(SIGWINCH);  // the test is not the pty's session, so the kernel does not send it
  }
  static void put(ScreenModel& m, int row, int col, const std::string& text, int colour = 7) {
    for (char ch : text)
      m.at(row, col++) = Cell{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(colour)};
  }

  int master_ = -1;
  int slave_ = -1;
  NcursesTerminal terminal_;
};

TEST_F(NcursesTerminalTest, DrawsPcBytesInTheTerminalsEncodingAndOnlyWhatChanged) {
  start();
  ScreenModel m;
  for (int r = 5; r <= 24; ++r) put(m, r, 1, std::string(79, 'a' + r % 26));
  put(m, 3, 1, "Prec  0.9\xF8   1.0%");
  put(m, 4, 1, "Caf\x82", 12);
  terminal_.render(m, false);
  std::string first = received();
  EXPECT_GT(first.size(), 1500u);
  EXPECT_NE(first.find("0.9\xC2\xB0"), std::string::npos);
  EXPECT_NE(first.find("Caf\xC3\xA9"), std::string::npos);
  EXPECT_NE(first.find("91m"), std::string::npos);  // light red as bright red, not bold

  terminal_.render(m, false);
  EXPECT_EQ(received(), "");

  put(m, 12, 40, "X");
  terminal_.render(m, false);
  std::string update = received();
  EXPECT_NE(update.find('X'), std::string::npos);
  EXPECT_LT(update.size(), 64u) << testing::PrintToString(update);
}

TEST_F(NcursesTerminalTest, ALocaleWithoutTheGlyphsShowsStandInsOfOneCell) {
  setenv("LC_ALL", "C", 1);
  start();
  ScreenModel m;
  put(m, 3, 1, "12.5\xF8 Caf\x82!");
  terminal_.render(m, false);
  std::string out = received();
  // The degree sign from the terminal's line-drawing set, other glyphs as "?".
  EXPECT_NE(out.find("12.5\x1b(0f\x1b(B Caf?!"), std::string::npos) << testing::PrintToString(out);
}

TEST_F(NcursesTerminalTest, EightColourTerminalsShowBrightColoursAsBold) {
  setenv("TERM", "xterm", 1);
  start();
  ScreenModel m;
  put(m, 4, 1, "Error", 12);
  terminal_.render(m, false);
  std::string out = received();
  size_t text = out.find("Error");
  ASSERT_NE(text, std::string::npos);
  EXPECT_LT(out.find("\x1b[31m"), text) << testing::PrintToString(out);
  EXPECT_LT(out.find("\x1b[1m"), text) << testing::PrintToString(out);
  EXPECT_EQ(out.find("91m"), std::string::npos);
}

TEST_F(NcursesTerminalTest, ShowsTheCursorOnlyWhileTheModelAsks) {
  start();
  ScreenModel m;
  m.cursorVisible = true;
  m.cursorRow = 20;
  m.cursorColumn = 10;
  terminal_.render(m, false);
  std::string shown = received();
  EXPECT_NE(shown.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(shown.find("\x1b[20;10H"), std::string::npos);
  m.cursorVisible = false;
  terminal_.render(m, false);
  EXPECT_NE(received().find("\x1b[?25l"), std::string::npos);
}

TEST_F(NcursesTerminalTest, DecodesFunctionKeysControlKeysAndTypedCharacters) {
  start();
  // F1, F10, Enter, Backspace (DEL), e-acute, a euro sign (no PC form), Ctrl-C, Alt-x,
  // and a lone Esc at the end.
  type("\x1bOP\x1b[21~\r\x7f\xC3\xA9\xE2\x82\xAC\x03\x1bx\x1b");
  MonotonicClock clock;
  double start = clock.now();
  std::vector<int> got = keys();
  EXPECT_LT(clock.now() - start, 0.3);  // a lone Esc is told apart quickly
  EXPECT_EQ(got, (std::vector<int>{kFunctionKeyBase + 1, kFunctionKeyBase + 10, 13, 8, 0x82, 3, 27,
                                   'x', 27}));
  EXPECT_NE(received().find('\a'), std::string::npos);  // the refused character beeped
}

TEST_F(NcursesTerminalTest, CursorAndPagingKeysOnlyForABrowser) {
  start();
  // Up, Down, Left, Right, PgUp, PgDn, Home, End as an xterm sends them (keypad mode), then
  // an 'a' that must come through either way.
  const std::string keysSent = "\x1bOA\x1bOB\x1bOD\x1bOC\x1b[5~\x1b[6~\x1bOH\x1bOF";
  type(keysSent + "a");
  EXPECT_EQ(keys(), (std::vector<int>{'a'}));  // the dialogues never see them
  terminal_.setNavigationKeys(true);
  type(keysSent + "a");
  EXPECT_EQ(keys(), (std::vector<int>{kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyPageUp,
                                      kKeyPageDown, kKeyHome, kKeyEnd, 'a'}));
}

TEST_F(NcursesTerminalTest, TooSmallShowsANoticeAndKeepsTheScreenForLater) {
  start();
  ScreenModel m;
  put(m, 2, 1, "***  TARVO ver. 1.7 ***");
  m.cursorVisible = true;
  terminal_.render(m, false);
  received();

  resize(20, 60);
  EXPECT_EQ(keys(), std::vector<int>{});
  EXPECT_TRUE(terminal_.tooSmall());
  EXPECT_NE(received().find("Terminal too small"), std::string::npos);
  type("a");
  EXPECT_EQ(keys(), std::vector<int>{});  // refused while nothing can be seen
  put(m, 3, 1, "changed meanwhile");
  terminal_.render(m, false);
  EXPECT_EQ(received().find("changed"), std::string::npos);

  resize(25, 80);
  EXPECT_EQ(keys(), std::vector<int>{});
  EXPECT_FALSE(terminal_.tooSmall());
  std::string redraw = received();
  EXPECT_NE(redraw.find("TARVO ver. 1.7"), std::string::npos);
  EXPECT_NE(redraw.find("changed meanwhile"), std::string::npos);
  EXPECT_NE(redraw.find("\x1b[?25h"), std::string::npos);  // the notice had hidden it
  type("a");
  EXPECT_EQ(keys(), std::vector<int>{'a'});
}

TEST_F(NcursesTerminalTest, ShutdownRestoresTheTerminalOnce) {
  start();
  termios t{};
  tcgetattr(slave_, &t);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);  // raw: Ctrl-C is a key
  EXPECT_EQ(terminal_.inputFd(), slave_);
  terminal_.shutdown();
  terminal_.shutdown();
  tcgetattr(slave_, &t);
  EXPECT_NE(t.c_lflag & ICANON, 0u);
  EXPECT_NE(t.c_lflag & ECHO, 0u);
  EXPECT_EQ(terminal_.inputFd(), -1);
  EXPECT_NE(received().find("\x1b[?1049l"), std::string::npos);  // left the alternate screen
}

TEST_F(NcursesTerminalTest, RefusesWhatIsNotAUsableTerminal) {
  std::string error;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_FALSE(terminal_.start(&error, p[0], p[1]));
  EXPECT_NE(error.find("terminal"), std::string::npos);
  ::close(p[0]);
  ::close(p[1]);
  setenv("TERM", "no-such-terminal-type", 1);
  EXPECT_FALSE(terminal_.start(&error, slave_, slave_));
  EXPECT_NE(error.find("no-such-terminal-type"), std::string::npos);
  setenv("TERM", "dumb", 1);  // known, but without cursor addressing
  EXPECT_FALSE(terminal_.start(&error, slave_, slave_));
  EXPECT_NE(error.find("\"dumb\""), std::string::npos) << error;
  setenv("TERM", "xterm-256color", 1);
  EXPECT_TRUE(terminal_.start(&error, slave_, slave_)) << error;  // and curses is free again
}

}  // namespace
}  // namespace tarvo
