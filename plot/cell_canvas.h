// A drawing surface of text cells, each two pixels high: a pixel grid of W x 2H on W x H
// cells, shown as CP437 half blocks (0xDF upper, 0xDC lower, 0xDB both). As a cell is about
// twice as high as it is wide, a pixel is about square and circles stay round. Glyphs and
// text laid over the pixels take their whole cell. Each cell has one foreground colour on
// black: when its two pixels differ in colour, the one drawn last gives the cell its colour
// (the point drawn over a line is the one that should stand out).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace tarvo {

inline constexpr std::uint8_t kUpperHalfBlock = 0xDF;
inline constexpr std::uint8_t kLowerHalfBlock = 0xDC;
inline constexpr std::uint8_t kFullBlock = 0xDB;

class CellCanvas {
 public:
  CellCanvas(int columns, int rows);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int pixelWidth() const { return columns_; }
  int pixelHeight() const { return 2 * rows_; }

  // Pixel (x, y) from the top left; anything outside is dropped.
  void pixel(int x, int y, std::uint8_t colour);
  void line(int x0, int y0, int x1, int y1, std::uint8_t colour);
  void circle(int cx, int cy, int radius, std::uint8_t colour);

  // Cell (column, row) from 0 at the top left, over any pixels there.
  void glyph(int column, int row, std::uint8_t ch, std::uint8_t colour);
  // From (column, row) rightward, cut at the edge.
  void text(int column, int row, std::string_view s, std::uint8_t colour);
  // Writes the text only when every cell it needs is inside and holds no glyph yet.
  bool textIfFree(int column, int row, std::string_view s, std::uint8_t colour);
  bool hasGlyph(int column, int row) const;

  Cell cell(int column, int row) const;
  // Copies the cells to the screen with the canvas's top left at (row, column), 1-based.
  void drawInto(ScreenModel& screen, int row, int column) const;

 private:
  struct Pixel {
    std::uint8_t colour = 0;  // 0: not set
    unsigned stamp = 0;       // the order it was drawn in
  };
  struct Overlay {
    std::uint8_t ch = 0;  // 0: none
    std::uint8_t colour = 0;
  };
  bool inside(int column, int row) const {
    return column >= 0 && row >= 0 && column < columns_ && row < rows_;
  }

  int columns_, rows_;
  unsigned stamp_ = 0;
  std::vector<Pixel> pixels_;
  std::vector<Overlay> overlay_;
};

}  // namespace tarvo
