#include "platform/terminal_ncurses.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cwchar>

#include "platform/cp437.h"
#include "platform/terminal_restore.h"

namespace tarvo {

namespace {

// A lone Esc is told from the start of an escape sequence by this pause (ms): long
// enough for a sequence's bytes to arrive together, short enough not to be felt.
constexpr int kEscapeDelayMs = 25;

bool g_active = false;  // curses is process-wide: one terminal at a time

void endCurses() {
  endwin();
}

// The terminfo string `cap`, or nothing when the terminal lacks it.
std::string capability(const char* cap) {
  char* s = tigetstr(cap);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

}  // namespace

ColourStyle colourStyle(int pcColour, int terminalColours) {
  // PC order is blue-green-red in the low bits; curses/ANSI order is red-green-blue.
  static constexpr short kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int c = pcColour & 15;
  short base = kAnsi[c & 7];
  bool bright = c >= 8;
  if (bright && terminalColours >= 16) return ColourStyle{static_cast<short>(base + 8), false};
  return ColourStyle{base, bright};
}

bool NcursesTerminal::start(std::string* error, int inFd, int outFd) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (started_) return true;
  if (g_active) return fail("another terminal is already in use");
  if (!isatty(inFd) || !isatty(outFd)) return fail("standard input and output must be a terminal");
  termios saved{};
  if (tcgetattr(outFd, &saved) != 0) return fail("the terminal's settings cannot be read");

  // Only the character type: numbers keep the C locale's decimal point.
  std::setlocale(LC_CTYPE, "");
  installSignalHandlers();  // before curses, so curses leaves SIGTERM/SIGWINCH to us

  in_ = fdopen(dup(inFd), "r");
  out_ = fdopen(dup(outFd), "w");
  if (in_ == nullptr || out_ == nullptr) {
    if (in_) fclose(in_);
    if (out_) fclose(out_);
    in_ = out_ = nullptr;
    return fail("the terminal cannot be opened");
  }
  screen_ = newterm(nullptr, out_, in_);
  if (screen_ == nullptr) {
    fclose(in_);
    fclose(out_);
    in_ = out_ = nullptr;
    const char* term = std::getenv("TERM");
    return fail(std::string("the terminal type \"") + (term ? term : "") + "\" is not usable");
  }
  set_term(screen_);
  g_active = true;
  started_ = true;
  inFd_ = inFd;
  outFd_ = outFd;

  raw();  // Ctrl-C, Ctrl-Z, Ctrl-S are keys, never signals or flow control
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  setUpColours();
  setUpGlyphs();

  std::string reset =
      capability("rmkx") + capability("sgr0") + capability("cnorm") + capability("rmcup");
  registerTerminalRestore(endCurses, outFd, saved, outFd, reset);

  tooSmall_ = LINES < kScreenRows || COLS < kScreenColumns;
  erase();
  cursorState_ = -1;
  shownValid_ = false;
  return true;
}

void NcursesTerminal::setUpColours() {
  colours_ = 0;
  if (has_colors() && start_color() == OK) colours_ = COLORS;
  for (int c = 0; c < 16; ++c) {
    styles_[c] = colourStyle(c, colours_ >= 16 && COLOR_PAIRS > 16 ? 16 : 8);
    pairs_[c] = 0;
  }
  if (colours_ < 8) return;
  // One pair per foreground in use, always on black.
  for (int c = 0; c < 16; ++c) {
    short pair = static_cast<short>(styles_[c].foreground + 1);
    if (pair < COLOR_PAIRS) {
      init_pair(pair, styles_[c].foreground, COLOR_BLACK);
      pairs_[c] = pair;
    }
  }
}

void NcursesTerminal::setUpGlyphs() {
  for (int b = 0; b < 256; ++b) {
    char32_t u = cp437ToUnicode(static_cast<std::uint8_t>(b));
    wchar_t w = static_cast<wchar_t>(u);
    // A glyph the locale cannot show, or that would not take exactly one cell, would
    // shift every cell after it: show a stand-in instead.
    if (u < 128 || wcwidth(w) == 1) {
      glyphs_[b] = Glyph{w, false};
    } else {
      glyphs_[b] = Glyph{L'?', b == 248};
    }
  }
}

void NcursesTerminal::drawCell(int row, int col, const Cell& cell) {
  const ColourStyle& style = styles_[cell.colour & 15];
  attr_t attrs = style.bold ? A_BOLD : A_NORMAL;
  const Glyph& g = glyphs_[cell.ch];
  if (g.degreeFallback) {
    mvwaddch(stdscr, row, col, ACS_DEGREE | attrs | COLOR_PAIR(pairs_[cell.colour & 15]));
    return;
  }
  wchar_t text[2] = {g.ch, L'\0'};
  cchar_t cc{};
  setcchar(&cc, text, attrs, pairs_[cell.colour & 15], nullptr);
  mvwadd_wch(stdscr, row, col, &cc);
}

void NcursesTerminal::placeCursor(const ScreenModel& screen) {
  int row = std::clamp(screen.cursorRow, 1, kScreenRows) - 1;
  int col = std::clamp(screen.cursorColumn, 1, kScreenColumns) - 1;
  wmove(stdscr, row, col);
}

void NcursesTerminal::render(const ScreenModel& screen, bool) {
  if (!started_) return;
  if (tooSmall_) {
    shown_ = screen;  // drawn in full once the terminal is large enough again
    everRendered_ = true;
    if (!noticeShown_) showNotice();
    return;
  }
  bool changed = false;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const Cell& cell = screen.cells[r][c];
      if (shownValid_ && cell == shown_.cells[r][c]) continue;
      drawCell(r, c, cell);
      changed = true;
    }
  }
  int wanted = screen.cursorVisible ? 1 : 0;
  if (wanted != cursorState_) {
    curs_set(wanted);
    cursorState_ = wanted;
    changed = true;
  }
  // A hidden cursor need not follow the program's printing about the screen: moving it
  // would cost bytes on every pass of a wait that echoes the instrument's reply.
  leaveok(stdscr, wanted == 0 ? TRUE : FALSE);
  if (wanted != 0 && (screen.cursorRow != cursorRow_ || screen.cursorColumn != cursorColumn_))
    changed = true;
  shown_ = screen;
  shownValid_ = true;
  everRendered_ = true;
  if (!changed) return;
  cursorRow_ = screen.cursorRow;
  cursorColumn_ = screen.cursorColumn;
  if (wanted != 0) placeCursor(screen);
  wrefresh(stdscr);
}

void NcursesTerminal::showNotice() {
  erase();
  if (cursorState_ != 0) {
    curs_set(0);
    cursorState_ = 0;
  }
  const std::string lines[] = {
      "Terminal too small:",
      "TARVO needs 80 x 25,",
      "this one is " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".",
      "Please enlarge it.",
  };
  int row = 0;
  for (const std::string& line : lines) {
    if (row < LINES) mvwaddnstr(stdscr, row++, 0, line.c_str(), COLS);
  }
  wrefresh(stdscr);
  noticeShown_ = true;
}

void NcursesTerminal::handleResize(bool querySize) {
  if (querySize) {
    winsize ws{};
    if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      resize_term(ws.ws_row, ws.ws_col);
    }
  }
  tooSmall_ = LINES < kScreenRows || COLS < kScreenColumns;
  noticeShown_ = false;
  shownValid_ = false;
  cursorRow_ = cursorColumn_ = 0;
  erase();
  clearok(curscr, TRUE);  // the terminal may have garbled the old picture
  if (everRendered_) {
    ScreenModel last = shown_;
    render(last, false);
  } else if (tooSmall_) {
    showNotice();
  }
}

std::optional<Key> NcursesTerminal::decode(int status, unsigned int wch) {
  if (status == KEY_CODE_YES) {
    if (wch >= static_cast<unsigned>(KEY_F(1)) && wch <= static_cast<unsigned>(KEY_F(10))) {
      return functionKey(static_cast<int>(wch) - KEY_F(0));
    }
    if (wch == KEY_ENTER) return Key{kKeyEnter};
    if (wch == KEY_BACKSPACE) return Key{kKeyBackspace};
    return std::nullopt;  // arrows, F11, shifted keys: nothing the program reads
  }
  if (wch == '\r' || wch == '\n') return Key{kKeyEnter};
  if (wch == 127 || wch == 8) return Key{kKeyBackspace};
  if (wch == 0) return std::nullopt;  // would read as the lead byte of a function key
  std::optional<std::uint8_t> b = unicodeToCp437(static_cast<char32_t>(wch));
  if (!b) {
    beep();  // no PC form: the character cannot be typed
    return std::nullopt;
  }
  return Key{*b};
}

std::optional<Key> NcursesTerminal::pollKey() {
  if (!started_) return std::nullopt;
  for (;;) {
    if (takeResizeRequest()) handleResize(true);
    wint_t wch = 0;
    int status = wget_wch(stdscr, &wch);
    if (status == ERR) return std::nullopt;
    if (status == KEY_CODE_YES && wch == KEY_RESIZE) {
      handleResize(false);
      continue;
    }
    std::optional<Key> key = decode(status, static_cast<unsigned int>(wch));
    if (!key) continue;
    if (tooSmall_) {
      // The operator cannot see what a key would do: it is refused until the screen fits.
      beep();
      continue;
    }
    return key;
  }
}

void NcursesTerminal::bell() {
  if (started_) beep();
}

void NcursesTerminal::shutdown() {
  if (!started_) return;
  restoreTerminal();  // endwin, unless a signal path already put the terminal back
  delscreen(screen_);
  screen_ = nullptr;
  fclose(in_);
  fclose(out_);
  in_ = out_ = nullptr;
  started_ = false;
  g_active = false;
}

}  // namespace tarvo
