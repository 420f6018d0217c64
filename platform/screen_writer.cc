#include "platform/screen_writer.h"

#include <algorithm>
#include <utility>

namespace tarvo {

ColourStyle colourStyle(int pcColour, int terminalColours) {
  // PC order is blue-green-red in the low bits; ANSI order is red-green-blue.
  static constexpr short kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int c = pcColour & 15;
  short base = kAnsi[c & 7];
  bool bright = c >= 8;
  if (bright && terminalColours >= 16) return ColourStyle{static_cast<short>(base + 8), false};
  return ColourStyle{base, bright};
}

ScreenWriter::ScreenWriter(TerminalCodes codes, const std::array<std::string, 256>& glyphs,
                           const std::array<ColourStyle, 16>& styles)
    : codes_(std::move(codes)), glyphs_(glyphs), styles_(styles) {
  // Bytes that show the same glyph count as the same picture (byte 0 and the blank).
  for (int b = 0; b < 256; ++b) {
    canonical_[b] = static_cast<std::uint8_t>(b);
    for (int a = 0; a < b; ++a) {
      if (glyphs_[a] == glyphs_[b]) {
        canonical_[b] = static_cast<std::uint8_t>(a);
        break;
      }
    }
    blank_[b] = glyphs_[b] == " ";
  }
}

// A blank looks the same in every colour: the background is always black.
bool ScreenWriter::looksSame(const Cell& a, const Cell& b) const {
  if (canonical_[a.ch] != canonical_[b.ch]) return false;
  return blank_[a.ch] || styles_[a.colour & 15] == styles_[b.colour & 15];
}

bool ScreenWriter::penShows(const ColourStyle& style) const {
  bool colourOk =
      codes_.foreground[style.foreground & 15].empty() || pen_.foreground == style.foreground;
  return colourOk && pen_.bold == style.bold;
}

void ScreenWriter::setStyle(std::string& out, const ColourStyle& style) {
  if (penShows(style)) return;
  if (pen_.bold && !style.bold) {  // bold can only be switched off with everything else
    out += codes_.plain;
    out += codes_.blackBackground;
    pen_ = Pen{};
  }
  const std::string& colour = codes_.foreground[style.foreground & 15];
  if (!colour.empty() && pen_.foreground != style.foreground) {
    out += colour;
    pen_.foreground = style.foreground;
  }
  if (style.bold && !pen_.bold) {
    out += codes_.bold;
    pen_.bold = true;
  }
}

// The cheapest way there: an absolute move, a column or row move, a carriage return, or
// writing the unchanged cells in between again when that is shorter.
void ScreenWriter::moveTo(std::string& out, int row, int column) {
  if (row_ == row && column_ == column) return;
  std::string best = codes_.moveTo(row, column);
  auto consider = [&best](std::string s) {
    if (!s.empty() && s.size() < best.size()) best = std::move(s);
  };
  if (row_ == row && column_ >= 0) {
    if (column == 0) consider("\r");
    if (codes_.toColumn) consider(codes_.toColumn(column));
    if (column > column_ && !everything_) {
      std::string again;
      bool possible = true;
      for (int c = column_; c < column && possible; ++c) {
        const Cell& cell = shown_.cells[row][c];
        possible = blank_[cell.ch] || penShows(styles_[cell.colour & 15]);
        again += glyphs_[cell.ch];
        possible = possible && again.size() < best.size();
      }
      if (possible) consider(std::move(again));
    }
  }
  if (column_ == column && row_ >= 0 && codes_.toRow) consider(codes_.toRow(row));
  out += best;
  row_ = row;
  column_ = column;
}

int ScreenWriter::blanksFrom(const ScreenModel& next, int row, int column) const {
  int n = 0;
  while (column + n < kScreenColumns && blank_[next.cells[row][column + n].ch]) ++n;
  return n;
}

void ScreenWriter::markShown(const ScreenModel& next, int row, int column, int count) {
  for (int c = column; c < column + count; ++c) shown_.cells[row][c] = next.cells[row][c];
}

std::string ScreenWriter::update(const ScreenModel& next) {
  std::string out;
  const bool wantCursor = next.cursorVisible;
  if (!wantCursor && cursorShown_ != 0) {  // hidden first, so it does not wander visibly
    out += codes_.hideCursor;
    cursorShown_ = 0;
  }
  const bool canErase = codes_.backgroundErase;
  if (!valid_) {
    out += codes_.plain;
    out += codes_.blackBackground;
    pen_ = Pen{};
    row_ = column_ = -1;
    everything_ = !(canErase && !codes_.clearScreen.empty());
    if (!everything_) {
      out += codes_.clearScreen;
      row_ = column_ = 0;
      for (auto& row : shown_.cells) row.fill(Cell{' ', 7});
    }
    valid_ = true;
  }
  constexpr int kLastRow = kScreenRows - 1;
  constexpr int kLastColumn = kScreenColumns - 1;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const Cell& want = next.cells[r][c];
      if (!everything_ && looksSame(shown_.cells[r][c], want)) continue;
      if (r == kLastRow && c == kLastColumn && !codes_.lastCellSafe) continue;
      if (canErase && blank_[want.ch]) {
        int run = blanksFrom(next, r, c);
        if (c + run == kScreenColumns && !codes_.eraseLine.empty()) {
          moveTo(out, r, c);
          out += codes_.eraseLine;
          markShown(next, r, c, run);
          break;
        }
        // Erasing leaves the cursor where it was: worth it when it and the move on
        // after it cost less than the blanks.
        std::string erase = codes_.eraseChars ? codes_.eraseChars(run) : std::string();
        if (!erase.empty() &&
            erase.size() + codes_.moveTo(r, c + run).size() < static_cast<size_t>(run)) {
          moveTo(out, r, c);
          out += erase;
          markShown(next, r, c, run);
          c += run - 1;
          continue;
        }
      }
      moveTo(out, r, c);
      if (!blank_[want.ch]) setStyle(out, styles_[want.colour & 15]);
      out += glyphs_[want.ch];
      shown_.cells[r][c] = want;
      if (c < kLastColumn) {
        column_ = c + 1;
      } else {
        row_ = column_ = -1;  // at the margin the cursor's place differs between terminals
      }
    }
  }
  everything_ = false;
  if (wantCursor) {
    moveTo(out, std::clamp(next.cursorRow, 1, kScreenRows) - 1,
           std::clamp(next.cursorColumn, 1, kScreenColumns) - 1);
    if (cursorShown_ != 1) {
      out += codes_.showCursor;
      cursorShown_ = 1;
    }
  }
  return out;
}

}  // namespace tarvo
