#include "platform/terminal_ncurses.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cwchar>
#include <memory>

#include "platform/cp437.h"
#include "platform/terminal_restore.h"

namespace tarvo {

namespace {

// A lone Esc is told from the start of an escape sequence by this pause (ms): long
// enough for a sequence's bytes to arrive together, short enough not to be felt.
constexpr int kEscapeDelayMs = 25;

bool g_active = false;  // curses is process-wide: one terminal at a time
// What the screen writer may have left on: curses never saw it, so it is put back here.
std::string g_leaveBytes;
int g_leaveFd = -1;

// Writes all of `bytes`; false when the terminal cannot take them (gone, or full for
// longer than a moment).
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) == 1) continue;
    }
    return false;
  }
  return true;
}

void endCurses() {
  if (g_leaveFd >= 0) writeAll(g_leaveFd, g_leaveBytes);
  endwin();
}

// The terminfo string `cap`, or nothing when the terminal lacks it.
std::string capability(const char* cap) {
  char* s = tigetstr(cap);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

bool flag(const char* cap) {
  return tigetflag(cap) > 0;
}

// `cap` with its parameters filled in, or nothing when the terminal lacks it.
std::string withParameters(const std::string& cap, long a, long b = 0) {
  if (cap.empty()) return {};
  char* s = tiparm(cap.c_str(), a, b);
  return s != nullptr ? std::string(s) : std::string();
}

using Parameterised = std::function<std::string(int)>;
Parameterised oneParameter(const char* name) {
  std::string cap = capability(name);
  if (cap.empty()) return {};
  return [cap](int v) { return withParameters(cap, v); };
}

}  // namespace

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
  // Undoes what was set up so far; curses stays free for another try.
  auto giveUp = [&](const std::string& why) {
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
      screen_ = nullptr;
    }
    if (in_) fclose(in_);
    if (out_) fclose(out_);
    in_ = out_ = nullptr;
    return fail(why);
  };
  const char* term = std::getenv("TERM");
  const std::string termType = std::string("the terminal type \"") + (term ? term : "") + "\"";
  if (in_ == nullptr || out_ == nullptr) return giveUp("the terminal cannot be opened");
  screen_ = newterm(nullptr, out_, in_);
  if (screen_ == nullptr) return giveUp(termType + " is not usable");
  set_term(screen_);
  // The screen writer places every change by address.
  if (capability("cup").empty()) return giveUp(termType + " cannot place the cursor");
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
  setUpWriter();

  // Curses clears the screen once; from here on the screen writer alone draws, and
  // stdscr, never touched again, gives curses no reason to draw anything itself.
  erase();
  wrefresh(stdscr);
  std::fflush(out_);

  g_leaveBytes = capability("sgr0") + capability("cnorm");
  g_leaveFd = outFd;
  std::string reset =
      capability("rmkx") + capability("sgr0") + capability("cnorm") + capability("rmcup");
  registerTerminalRestore(endCurses, outFd, saved, outFd, reset);

  tooSmall_ = LINES < kScreenRows || COLS < kScreenColumns;
  return true;
}

void NcursesTerminal::setUpColours() {
  colours_ = 0;
  if (has_colors() && start_color() == OK) colours_ = COLORS;
  for (int c = 0; c < 16; ++c) styles_[c] = colourStyle(c, colours_ >= 16 ? 16 : 8);
}

// The bytes that show each PC byte in the locale's encoding. A glyph the locale cannot
// show, or that would not take exactly one cell, would shift every cell after it: a
// stand-in is shown instead, for the degree sign the terminal's line-drawing one.
void NcursesTerminal::setUpGlyphs() {
  std::string degree = "'";
  const std::string acs = capability("acsc");
  const std::string enterAcs = capability("smacs");
  for (size_t i = 0; i + 1 < acs.size() && !enterAcs.empty(); i += 2) {
    if (acs[i] == 'f') degree = enterAcs + acs[i + 1] + capability("rmacs");
  }
  for (int b = 0; b < 256; ++b) {
    char32_t u = cp437ToUnicode(static_cast<std::uint8_t>(b));
    wchar_t w = static_cast<wchar_t>(u);
    std::string& g = glyphs_[b];
    g.clear();
    if (u < 128) {  // byte 0 shows as a blank, never as a control code
      g = std::string(1, static_cast<char>(u));
    } else if (wcwidth(w) == 1) {
      char buf[MB_LEN_MAX];
      std::mbstate_t state{};
      size_t n = std::wcrtomb(buf, w, &state);
      if (n != static_cast<size_t>(-1)) g.assign(buf, n);
    }
    if (g.empty()) g = b == 248 ? degree : "?";
  }
}

void NcursesTerminal::setUpWriter() {
  TerminalCodes t;
  std::string cup = capability("cup");
  t.moveTo = [cup](int row, int column) { return withParameters(cup, row, column); };
  t.toColumn = oneParameter("hpa");
  t.toRow = oneParameter("vpa");
  t.eraseChars = oneParameter("ech");
  t.eraseLine = capability("el");
  t.clearScreen = capability("clear");
  t.plain = capability("sgr0");
  t.bold = capability("bold");
  if (colours_ >= 8) {
    std::string setaf = capability("setaf");
    for (int c = 0; c < 16 && c < colours_; ++c) t.foreground[c] = withParameters(setaf, c);
    t.blackBackground = withParameters(capability("setab"), COLOR_BLACK);
  }
  t.showCursor = capability("cnorm");
  t.hideCursor = capability("civis");
  t.backgroundErase = flag("bce") || t.blackBackground.empty();
  t.lastCellSafe = !flag("am") || flag("xenl");
  bell_ = capability("bel");
  if (bell_.empty()) bell_ = "\a";
  writer_ = std::make_unique<ScreenWriter>(std::move(t), glyphs_, styles_);
}

void NcursesTerminal::send(const std::string& bytes) {
  if (bytes.empty()) return;
  // A terminal that took only part of an update shows something unknown: draw it all
  // again next time.
  if (!writeAll(outFd_, bytes)) writer_->invalidate();
}

void NcursesTerminal::render(const ScreenModel& screen, bool) {
  if (!started_) return;
  shown_ = screen;  // kept for a redraw after a resize
  everRendered_ = true;
  if (tooSmall_) {
    if (!noticeShown_) showNotice();
    return;
  }
  send(writer_->update(screen));
}

void NcursesTerminal::showNotice() {
  const std::string lines[] = {
      "Terminal too small:",
      "TARVO needs 80 x 25,",
      "this one is " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".",
      "Please enlarge it.",
  };
  std::string out = capability("civis") + capability("sgr0") + capability("clear");
  int row = 0;
  for (const std::string& line : lines) {
    if (row >= LINES) break;
    out += withParameters(capability("cup"), row++, 0);
    out += line.substr(0, static_cast<size_t>(std::max(COLS, 0)));
  }
  send(out);
  writer_->invalidate();  // the notice has overwritten the picture
  noticeShown_ = true;
}

void NcursesTerminal::handleResize(bool querySize) {
  if (querySize) {
    winsize ws{};
    if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      resize_term(ws.ws_row, ws.ws_col);
    }
  }
  // Curses draws its own (empty) picture after a resize; let it do so now, before the
  // full redraw, so it has nothing left to draw later.
  erase();
  wrefresh(stdscr);
  std::fflush(out_);
  tooSmall_ = LINES < kScreenRows || COLS < kScreenColumns;
  noticeShown_ = false;
  writer_->invalidate();  // the terminal may have garbled the old picture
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
    if (navigationKeys_) {
      switch (wch) {
        case KEY_UP:
          return Key{kKeyUp};
        case KEY_DOWN:
          return Key{kKeyDown};
        case KEY_LEFT:
          return Key{kKeyLeft};
        case KEY_RIGHT:
          return Key{kKeyRight};
        case KEY_PPAGE:
          return Key{kKeyPageUp};
        case KEY_NPAGE:
          return Key{kKeyPageDown};
        case KEY_HOME:
          return Key{kKeyHome};
        case KEY_END:
          return Key{kKeyEnd};
        default:
          break;
      }
    }
    return std::nullopt;  // F11, shifted keys, arrows outside a browser: nothing to read
  }
  if (wch == '\r' || wch == '\n') return Key{kKeyEnter};
  if (wch == 127 || wch == 8) return Key{kKeyBackspace};
  if (wch == 0) return std::nullopt;  // would read as the lead byte of a function key
  std::optional<std::uint8_t> b = unicodeToCp437(static_cast<char32_t>(wch));
  if (!b) {
    bell();  // no PC form: the character cannot be typed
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
      bell();
      continue;
    }
    return key;
  }
}

void NcursesTerminal::bell() {
  if (started_) send(bell_);
}

void NcursesTerminal::shutdown() {
  if (!started_) return;
  restoreTerminal();  // endwin, unless a signal path already put the terminal back
  g_leaveFd = -1;
  delscreen(screen_);
  screen_ = nullptr;
  fclose(in_);
  fclose(out_);
  in_ = out_ = nullptr;
  started_ = false;
  g_active = false;
}

}  // namespace tarvo
