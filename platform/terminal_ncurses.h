// The real terminal: draws the Console's 25 x 80 cell model through curses and turns
// keystrokes into Keys. Only one can be started at a time (curses is process-wide).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/terminal.h"

typedef struct screen SCREEN;

namespace tarvo {

// How a PC colour (0-15) is shown: a curses colour number (ANSI order) and whether bold
// stands in for brightness, on a terminal with `terminalColours` colours.
struct ColourStyle {
  short foreground = 7;
  bool bold = false;
  bool operator==(const ColourStyle&) const = default;
};
ColourStyle colourStyle(int pcColour, int terminalColours);

class NcursesTerminal : public TerminalBackend {
 public:
  NcursesTerminal() = default;
  ~NcursesTerminal() override { shutdown(); }
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  // Takes over the terminal on `inFd`/`outFd` (raw mode, no echo, keypad, colours). False,
  // with the reason in `error`, when they are not a terminal or TERM names no usable one.
  bool start(std::string* error, int inFd = 0, int outFd = 1);

  void render(const ScreenModel& screen, bool keyLineShown) override;
  std::optional<Key> pollKey() override;
  void bell() override;
  int inputFd() const override { return started_ ? inFd_ : -1; }
  void shutdown() override;

  // True while the terminal is smaller than 80 x 25 and shows the notice instead.
  bool tooSmall() const { return tooSmall_; }

 private:
  struct Glyph {
    wchar_t ch = L' ';
    bool degreeFallback = false;  // no form in the locale: the terminal's line-drawing degree
  };
  void setUpColours();
  void setUpGlyphs();
  void drawCell(int row, int col, const Cell& cell);
  void placeCursor(const ScreenModel& screen);
  void handleResize(bool querySize);
  void showNotice();
  std::optional<Key> decode(int status, unsigned int wch);

  bool started_ = false;
  int inFd_ = -1;
  int outFd_ = -1;
  SCREEN* screen_ = nullptr;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  int colours_ = 0;
  std::array<ColourStyle, 16> styles_{};
  std::array<short, 16> pairs_{};
  std::array<Glyph, 256> glyphs_{};
  ScreenModel shown_;
  bool shownValid_ = false;  // false: the next render draws every cell
  bool everRendered_ = false;
  int cursorState_ = -1;  // what curs_set last got; -1 unknown
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool tooSmall_ = false;
  bool noticeShown_ = false;
};

}  // namespace tarvo
