/*
 * Keeps pixels and glyphs in two separate layers and merges them only when a cell is read. Lines
 * and circles go through pixel and text goes through glyph, so clipping happens in those two and
 * shapes may run off the canvas. A glyph hides the pixels under it without erasing them.
 */
#include "plot/cell_canvas.h"

#include <cstdlib>

namespace tarvo {

// The vectors are sized from the members already clamped, which works because columns_ and rows_
// are declared before them.
CellCanvas::CellCanvas(int columns, int rows)
    : columns_(columns < 0 ? 0 : columns),
      rows_(rows < 0 ? 0 : rows),
      pixels_(static_cast<std::size_t>(columns_) * 2 * rows_),
      overlay_(static_cast<std::size_t>(columns_) * rows_) {}

void CellCanvas::pixel(int x, int y, std::uint8_t colour) {
  if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight() || colour == 0) return;
  pixels_[static_cast<std::size_t>(y) * columns_ + x] = {colour, ++stamp_};
}

void CellCanvas::line(int x0, int y0, int x1, int y1, std::uint8_t colour) {
  // Bresenham's line with dy held negative, so one error term serves all directions. From (0, 0)
  // to (3, 1), err starts at 3 - 1 = 2 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    pixel(x0, y0, colour);
    if (x0 == x1 && y0 == y1) return;
    int e2 = 2 * err;
    // Both tests use the same e2, so one pass can step both ways, which makes a diagonal move.
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void CellCanvas::circle(int cx, int cy, int radius, std::uint8_t colour) {
  // The midpoint circle: each octant's pixel mirrored into the other seven, so the circle
  // is the same on every side of its centre.
  int x = radius, y = 0, err = 1 - radius;
  // Radius 3 visits (3, 0), (3, 1), (2, 2) before x falls below y. A negative radius draws
  // nothing.
  while (x >= y) {
    const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
    for (const auto& p : pts) pixel(cx + p[0], cy + p[1], colour);
    ++y;
    if (err < 0) {
      err += 2 * y + 1;
    } else {
      --x;
      err += 2 * (y - x) + 1;
    }
  }
}

void CellCanvas::glyph(int column, int row, std::uint8_t ch, std::uint8_t colour) {
  if (!inside(column, row)) return;
  overlay_[static_cast<std::size_t>(row) * columns_ + column] = {ch, colour};
}

void CellCanvas::text(int column, int row, std::string_view s, std::uint8_t colour) {
  for (std::size_t i = 0; i < s.size(); ++i)
    glyph(column + static_cast<int>(i), row, static_cast<std::uint8_t>(s[i]), colour);
}

bool CellCanvas::hasGlyph(int column, int row) const {
  return inside(column, row) && overlay_[static_cast<std::size_t>(row) * columns_ + column].ch != 0;
}

bool CellCanvas::textIfFree(int column, int row, std::string_view s, std::uint8_t colour) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    int c = column + static_cast<int>(i);
    // All cells are checked before the first is written, so a refusal leaves no partial text.
    if (!inside(c, row) || hasGlyph(c, row)) return false;
  }
  text(column, row, s, colour);
  return true;
}

Cell CellCanvas::cell(int column, int row) const {
  if (!inside(column, row)) return Cell{};
  const Overlay& o = overlay_[static_cast<std::size_t>(row) * columns_ + column];
  if (o.ch != 0) return Cell{o.ch, o.colour};
  const Pixel& top = pixels_[static_cast<std::size_t>(2 * row) * columns_ + column];
  const Pixel& bottom = pixels_[static_cast<std::size_t>(2 * row + 1) * columns_ + column];
  if (top.colour != 0 && bottom.colour != 0)
    return Cell{kFullBlock, top.stamp > bottom.stamp ? top.colour : bottom.colour};
  if (top.colour != 0) return Cell{kUpperHalfBlock, top.colour};
  if (bottom.colour != 0) return Cell{kLowerHalfBlock, bottom.colour};
  return Cell{' ', 7};
}

void CellCanvas::drawInto(ScreenModel& screen, int row, int column) const {
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) {
      int sr = row + r, sc = column + c;
      // Parts off the screen are skipped; blank cells inside it are copied too and replace what
      // was there.
      if (sr >= 1 && sr <= kScreenRows && sc >= 1 && sc <= kScreenColumns)
        screen.at(sr, sc) = cell(c, r);
    }
}

}  // namespace tarvo
