// Turns the Console's cell model into the fewest bytes that bring a terminal's picture up
// to date. It remembers what the terminal shows, where its cursor stands and which colour
// its pen has between updates, so an update that changes one cell costs a few bytes
// instead of a move, a colour and a full attribute reset.
//
// Pure: the terminal's escape strings come in as a TerminalCodes, the bytes go out as a
// string; the backend writes them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/terminal.h"

namespace tarvo {

// How a PC colour (0-15) is shown: a terminal colour number (ANSI order) and whether bold
// stands in for brightness.
struct ColourStyle {
  short foreground = 7;
  bool bold = false;
  bool operator==(const ColourStyle&) const = default;
};
// How a PC colour is shown on a terminal with `terminalColours` colours: bright ones as
// bright colours where it has 16, as bold base colours where it has fewer.
ColourStyle colourStyle(int pcColour, int terminalColours);

// The escape strings of one terminal. Rows and columns count from 0. An empty function or
// string means the terminal lacks it; only `moveTo` is required.
struct TerminalCodes {
  std::function<std::string(int row, int column)> moveTo;
  std::function<std::string(int column)> toColumn;   // same row
  std::function<std::string(int row)> toRow;         // same column
  std::function<std::string(int count)> eraseChars;  // from the cursor, which stays
  std::string eraseLine;                             // from the cursor to the end of its row
  std::string clearScreen;                           // everything, cursor to the top left corner
  std::string plain;                                 // all attributes off
  std::string bold;
  std::array<std::string, 16> foreground{};  // by terminal colour; empty without colours
  std::string blackBackground;
  std::string showCursor;
  std::string hideCursor;
  // Erasing paints the current (black) background; without it erased cells would take
  // the terminal's own background, so the writer writes blanks instead.
  bool backgroundErase = false;
  // The bottom right cell can be written without scrolling the screen.
  bool lastCellSafe = true;
};

class ScreenWriter {
 public:
  // `glyphs` holds the bytes that show each PC byte (one cell wide each); `styles` how
  // each PC colour is drawn.
  ScreenWriter(TerminalCodes codes, const std::array<std::string, 256>& glyphs,
               const std::array<ColourStyle, 16>& styles);

  // The bytes that make the terminal show `next`.
  std::string update(const ScreenModel& next);
  // Forgets what the terminal shows (start, resize, a notice drawn over it): the next
  // update clears and draws everything and sets the cursor's visibility again.
  void invalidate() {
    valid_ = false;
    cursorShown_ = -1;
  }

 private:
  struct Pen {
    short foreground = -1;  // -1: the terminal's default after `plain`
    bool bold = false;
  };
  bool looksSame(const Cell& a, const Cell& b) const;
  bool penShows(const ColourStyle& style) const;
  void moveTo(std::string& out, int row, int column);
  void setStyle(std::string& out, const ColourStyle& style);
  int blanksFrom(const ScreenModel& next, int row, int column) const;
  void markShown(const ScreenModel& next, int row, int column, int count);

  TerminalCodes codes_;
  std::array<std::string, 256> glyphs_;
  std::array<ColourStyle, 16> styles_;
  std::array<std::uint8_t, 256> canonical_{};  // the first byte with the same glyph
  std::array<bool, 256> blank_{};
  ScreenModel shown_;
  bool valid_ = false;
  bool everything_ = false;  // this update draws every cell (no way to clear first)
  Pen pen_;
  int row_ = -1;  // where the terminal's cursor stands; -1 not known
  int column_ = -1;
  int cursorShown_ = -1;  // -1 not known
};

}  // namespace tarvo
