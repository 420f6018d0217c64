// Messages in the instrument corner (rows 1-2, columns 52-79) and the message row 23.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace tarvo {

inline constexpr int kCornerColumn = 52;
inline constexpr int kCornerWidth = 28;

// 28 blanks from column 52 of `row`.
inline void blankCorner(Console& c, int row) {
  c.moveCursor(row, kCornerColumn);
  c.print(std::string(kCornerWidth, ' '));
}

// `text` at column 52 of `row` in `colour`, optionally followed by a line end; colour 7 after.
inline void cornerMessage(Console& c, int row, std::string_view text, int colour,
                          bool lineEnd = true) {
  c.moveCursor(row, kCornerColumn);
  c.setColour(colour);
  if (lineEnd) {
    c.printLine(text);
  } else {
    c.print(text);
  }
  c.setColour(kNormal);
}

// A progress message of a running sequence: row 2, bright white, with a line end.
inline void showProgress(Console& c, std::string_view text) {
  cornerMessage(c, 2, text, kBrightWhite);
}

}  // namespace tarvo
