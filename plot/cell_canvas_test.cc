#include "plot/cell_canvas.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(CellCanvas, TwoPixelsACellAsHalfAndFullBlocks) {
  CellCanvas c(3, 2);
  c.pixel(0, 0, 10);  // top of cell (0, 0)
  c.pixel(1, 1, 11);  // bottom of cell (1, 0)
  c.pixel(2, 0, 12);  // both of cell (2, 0): the one drawn last colours it
  c.pixel(2, 1, 13);
  c.pixel(0, 3, 9);  // bottom of cell (0, 1)
  c.pixel(5, 9, 9);  // outside: dropped
  EXPECT_EQ(c.cell(0, 0), (Cell{kUpperHalfBlock, 10}));
  EXPECT_EQ(c.cell(1, 0), (Cell{kLowerHalfBlock, 11}));
  EXPECT_EQ(c.cell(2, 0), (Cell{kFullBlock, 13}));
  EXPECT_EQ(c.cell(0, 1), (Cell{kLowerHalfBlock, 9}));
  EXPECT_EQ(c.cell(1, 1), (Cell{' ', 7}));
  c.pixel(2, 0, 14);  // drawn again, now the last
  EXPECT_EQ(c.cell(2, 0), (Cell{kFullBlock, 14}));
  // A glyph covers the pixels of its cell; free text does not overwrite it.
  c.glyph(1, 0, 'o', 3);
  EXPECT_EQ(c.cell(1, 0), (Cell{'o', 3}));
  EXPECT_FALSE(c.textIfFree(0, 0, "ab", 7));
  EXPECT_FALSE(c.textIfFree(2, 1, "ab", 7));  // would run off the edge
  EXPECT_TRUE(c.textIfFree(0, 1, "ab", 7));
  EXPECT_EQ(c.cell(1, 1), (Cell{'b', 7}));
}

TEST(CellCanvas, ACircleIsSymmetricAndAsTallAsItIsWide) {
  for (int r : {3, 6, 11}) {
    CellCanvas c(2 * r + 1, r + 1);
    c.circle(r, r, r, 7);
    int top = -1, bottom = -1, left = 1 << 20, right = -1;
    // Pixels are read back through the cells: upper and lower halves.
    auto lit = [&](int x, int y) {
      Cell cell = c.cell(x, y / 2);
      return cell.ch == kFullBlock || cell.ch == (y % 2 == 0 ? kUpperHalfBlock : kLowerHalfBlock);
    };
    for (int y = 0; y < c.pixelHeight(); ++y)
      for (int x = 0; x < c.pixelWidth(); ++x) {
        if (!lit(x, y)) continue;
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, x);
        right = std::max(right, x);
        EXPECT_TRUE(lit(2 * r - x, y)) << "r " << r << " mirror of " << x << "," << y;
        EXPECT_TRUE(lit(x, 2 * r - y)) << "r " << r << " mirror of " << x << "," << y;
        EXPECT_TRUE(lit(y, x)) << "r " << r << " transposed " << x << "," << y;
      }
    EXPECT_EQ(bottom - top, 2 * r) << r;
    EXPECT_EQ(right - left, 2 * r) << r;
  }
}

TEST(CellCanvas, LinesJoinTheirEnds) {
  CellCanvas c(10, 5);
  c.line(0, 9, 9, 0, 2);
  EXPECT_EQ(c.cell(0, 4).ch, kLowerHalfBlock);
  EXPECT_EQ(c.cell(9, 0).ch, kUpperHalfBlock);
  for (int x = 0; x < 10; ++x) {  // one pixel per column on a 45-degree line
    int lit = 0;
    for (int row = 0; row < 5; ++row) {
      std::uint8_t ch = c.cell(x, row).ch;
      lit += ch == kFullBlock ? 2 : ch == ' ' ? 0 : 1;
    }
    EXPECT_EQ(lit, 1) << x;
  }
}

}  // namespace
}  // namespace tarvo
