/*
 * Draws a specimen's steps as a Zijderveld diagram, an equal-area net and an intensity decay plot
 * on a CellCanvas, and a fit over the first two. Positions are worked out on a grid of one pixel
 * per column and two per row: lines and circles take pixels, glyphs and text take cells, whose row
 * is half the pixel row. Each plot goes down in layers, axes first, then paths, points and step
 * labels, so the order of the calls decides what stays visible. Steps without a vector or a
 * direction are left out, but the rest keep their original numbers because `shown` holds indices
 * into the steps.
 */
#include "plot/terminal_plots.h"

#include <algorithm>
#include <cmath>

#include "plot/net_circle.h"
#include "text/number_text.h"

namespace tarvo {

namespace {

constexpr std::uint8_t kAxisColour = 7;
constexpr std::uint8_t kLabelColour = 7;
constexpr std::uint8_t kFilledColour = 10;  // light green
constexpr std::uint8_t kOpenColour = 11;    // light cyan
constexpr std::uint8_t kUpperColour = 12;   // light red
// Replaces the usual point colour in all three plots; the glyph stays as it was, so filled and
// open can still be told apart.
constexpr std::uint8_t kSelectedColour = 14;
constexpr std::uint8_t kPathColour = 2;
constexpr std::uint8_t kVerticalPathColour = 3;

constexpr std::uint8_t kHorizontalLine = 0xC4;
constexpr std::uint8_t kVerticalLine = 0xB3;
constexpr std::uint8_t kCross = 0xC5;

// A place on the grid of two pixels per row, y downward; halve y to get a canvas row.
struct Pixel {
  int x, y;
};

// `unit` is the plot value that lies on the circle's edge. With radius 19 and unit 2, h = 1 gives
// 9.5, rounded to 10 pixels right of the centre. v is subtracted because pixel rows grow downward.
// A unit of zero or less puts the point at the centre instead of dividing by it.
Pixel pixelOf(const PlotPoint& p, const CellCircle& c, double unit) {
  double scale = unit > 0 ? c.radius / unit : 0;
  return {c.cx + static_cast<int>(std::lround(p.h * scale)),
          c.cy - static_cast<int>(std::lround(p.v * scale))};
}

// The number of a step beside its point, right of it when there is room, else left.
void labelPoint(CellCanvas& canvas, CellPosition at, int index) {
  // Steps are counted from 0 inside and from 1 on the plot. If neither side is free the number is
  // left out.
  std::string n = std::to_string(index + 1);
  if (!canvas.textIfFree(at.column + 1, at.row, n, kLabelColour))
    canvas.textIfFree(at.column - static_cast<int>(n.size()), at.row, n, kLabelColour);
}

// The one test for the Zijderveld scale and its points, so a step that is not drawn cannot stretch
// the axes.
bool plottable(const std::optional<PlotVector>& v) {
  return v && plotDirection(*v).has_value();
}

}  // namespace

// The radius is the smaller distance from the centre to the left or top edge, so the circle stays
// on the canvas. 40 columns by 20 rows give centre (19, 19) and radius 19, reaching pixel 38 of 0
// to 39 both ways.
CellCircle cellCircle(int columns, int rows) {
  CellCircle c;
  c.cx = (columns - 1) / 2;
  c.cy = (2 * rows - 1) / 2;
  c.radius = std::max(0, std::min(c.cx, c.cy));
  return c;
}

CellPosition cellOf(const PlotPoint& p, const CellCircle& c, double unit) {
  Pixel px = pixelOf(p, c, unit);
  // Integer division rounds toward zero, which would put pixel -1, just above the canvas, into row
  // 0. The second form rounds down: -1 and -2 both give row -1.
  return {px.x, px.y >= 0 ? px.y / 2 : (px.y - 1) / 2};
}

// The net's primitive circle has radius 1, hence the unit. On 40 by 20 cells, D 90, I 45 lies
// 0.541 of the radius to the east: 10 pixels right of the centre, so column 29, row 9.
CellPosition equalAreaCell(double decDeg, double incDeg, int columns, int rows) {
  return cellOf(equalAreaPoint(decDeg, incDeg), cellCircle(columns, rows), 1.0);
}

// Both projections share one scale, taken from the largest absolute coordinate of either.
AxisScale zijderveldScale(const std::vector<std::optional<PlotVector>>& vectors,
                          ZijderveldConvention convention) {
  double extent = 0;
  for (const auto& v : vectors) {
    if (!plottable(v)) continue;
    ZijderveldPoints z = zijderveldPoints(*v, convention);
    for (double d : {z.horizontal.h, z.horizontal.v, z.vertical.h, z.vertical.v})
      extent = std::max(extent, std::fabs(d));
  }
  // With nothing to plot the extent is taken as 1, so the axes can still be drawn. The 2 goes with
  // the tick loop from -2 to 2 in drawZijderveldCells; change them together.
  return roundAxisScale(extent > 0 ? extent : 1, 2);
}

ZijderveldCells zijderveldCells(const PlotVector& m, ZijderveldConvention convention,
                                const AxisScale& scale, int columns, int rows) {
  CellCircle c = cellCircle(columns, rows);
  ZijderveldPoints z = zijderveldPoints(m, convention);
  return {cellOf(z.horizontal, c, scale.end), cellOf(z.vertical, c, scale.end)};
}

// The scale is returned so that a fit can be drawn to the same axes.
AxisScale drawZijderveldCells(CellCanvas& canvas, const PlotSteps& steps,
                              ZijderveldConvention convention) {
  const int w = canvas.columns(), h = canvas.rows();
  CellCircle c = cellCircle(w, h);
  AxisScale scale = zijderveldScale(steps.vectors, convention);
  const int originRow = c.cy / 2;
  // The axes, their ticks at each step and their names at the ends.
  for (int col = 0; col < w; ++col) canvas.glyph(col, originRow, kHorizontalLine, kAxisColour);
  for (int row = 0; row < h; ++row) canvas.glyph(c.cx, row, kVerticalLine, kAxisColour);
  for (int k = -2; k <= 2; ++k) {
    // Ticks go through the same rounding as the points, so a value that falls on a tick shares its
    // column or row.
    CellPosition a = cellOf({k * scale.step, 0}, c, scale.end);
    CellPosition b = cellOf({0, k * scale.step}, c, scale.end);
    canvas.glyph(a.column, originRow, kCross, kAxisColour);
    canvas.glyph(c.cx, b.row, kCross, kAxisColour);
  }
  // Paths first, points over them, then the numbers where there is room.
  std::vector<int> shown;
  for (std::size_t i = 0; i < steps.vectors.size(); ++i)
    if (plottable(steps.vectors[i])) shown.push_back(static_cast<int>(i));
  // Joins neighbours in `shown`, so the path runs straight across a step that was left out.
  for (std::size_t k = 1; k < shown.size(); ++k) {
    ZijderveldPoints a = zijderveldPoints(*steps.vectors[shown[k - 1]], convention);
    ZijderveldPoints b = zijderveldPoints(*steps.vectors[shown[k]], convention);
    Pixel ah = pixelOf(a.horizontal, c, scale.end), bh = pixelOf(b.horizontal, c, scale.end);
    Pixel av = pixelOf(a.vertical, c, scale.end), bv = pixelOf(b.vertical, c, scale.end);
    canvas.line(ah.x, ah.y, bh.x, bh.y, kPathColour);
    canvas.line(av.x, av.y, bv.x, bv.y, kVerticalPathColour);
  }
  std::vector<CellPosition> at;
  for (int i : shown) {
    ZijderveldCells z = zijderveldCells(*steps.vectors[i], convention, scale, w, h);
    bool sel = i == steps.selected;
    canvas.glyph(z.vertical.column, z.vertical.row, kOpenPoint,
                 sel ? kSelectedColour : kOpenColour);
    // Drawn after the vertical point, so the horizontal one shows where both fall in one cell.
    // Only the horizontal point's cell is kept for the number.
    canvas.glyph(z.horizontal.column, z.horizontal.row, kFilledPoint,
                 sel ? kSelectedColour : kFilledColour);
    at.push_back(z.horizontal);
  }
  // The axes' names where no point stands, on the other side of the axis when one does.
  std::array<std::string, 4> names = zijderveldAxisNames(convention);
  // names[0] and names[1] belong to the right and left ends, names[2] and names[3] to the top and
  // bottom. They are placed before the step numbers and so have first claim on the room.
  const int right = w - static_cast<int>(names[0].size());
  if (!canvas.textIfFree(right, originRow - 1, names[0], kLabelColour))
    canvas.textIfFree(right, originRow + 1, names[0], kLabelColour);
  if (!canvas.textIfFree(0, originRow - 1, names[1], kLabelColour))
    canvas.textIfFree(0, originRow + 1, names[1], kLabelColour);
  for (int end : {2, 3}) {
    const std::string& name = names[end];
    int row = end == 2 ? 0 : h - 1;
    if (!canvas.textIfFree(c.cx + 1, row, name, kLabelColour))
      canvas.textIfFree(c.cx - static_cast<int>(name.size()), row, name, kLabelColour);
  }
  for (std::size_t k = 0; k < shown.size(); ++k) labelPoint(canvas, at[k], shown[k]);
  return scale;
}

void drawEqualAreaCells(CellCanvas& canvas, const PlotSteps& steps) {
  const int w = canvas.columns(), h = canvas.rows();
  CellCircle c = cellCircle(w, h);
  canvas.circle(c.cx, c.cy, c.radius, kAxisColour);
  // Ticks inward from the four points of the compass, the letters just outside where the
  // canvas has room, else on the circle.
  canvas.line(c.cx, c.cy - c.radius, c.cx, c.cy - c.radius + 1, kAxisColour);
  canvas.line(c.cx, c.cy + c.radius, c.cx, c.cy + c.radius - 1, kAxisColour);
  canvas.line(c.cx - c.radius, c.cy, c.cx - c.radius + 2, c.cy, kAxisColour);
  canvas.line(c.cx + c.radius, c.cy, c.cx + c.radius - 2, c.cy, kAxisColour);
  canvas.glyph(c.cx, c.cy / 2, '+', kAxisColour);
  canvas.glyph(c.cx, (c.cy - c.radius) / 2, 'N', kLabelColour);
  canvas.glyph(c.cx, (c.cy + c.radius) / 2, 'S', kLabelColour);
  canvas.glyph(c.cx + c.radius, c.cy / 2, 'E', kLabelColour);
  canvas.glyph(c.cx - c.radius, c.cy / 2, 'W', kLabelColour);

  // `shown` and `dirs` run in parallel: dirs[k] is the direction of step shown[k].
  std::vector<int> shown;
  std::vector<PlotDirection> dirs;
  for (std::size_t i = 0; i < steps.vectors.size(); ++i) {
    if (!steps.vectors[i]) continue;
    std::optional<PlotDirection> d = plotDirection(*steps.vectors[i]);
    if (!d) continue;
    shown.push_back(static_cast<int>(i));
    dirs.push_back(*d);
  }
  for (std::size_t k = 1; k < dirs.size(); ++k) {
    Pixel a = pixelOf(equalAreaPoint(dirs[k - 1].dec, dirs[k - 1].inc), c, 1.0);
    Pixel b = pixelOf(equalAreaPoint(dirs[k].dec, dirs[k].inc), c, 1.0);
    canvas.line(a.x, a.y, b.x, b.y, kPathColour);
  }
  std::vector<CellPosition> at;
  for (std::size_t k = 0; k < dirs.size(); ++k) {
    CellPosition p = equalAreaCell(dirs[k].dec, dirs[k].inc, w, h);
    // An inclination of exactly 0 counts as lower and is drawn filled.
    bool lower = dirs[k].inc >= 0;
    std::uint8_t colour = shown[k] == steps.selected ? kSelectedColour
                          : lower                    ? kFilledColour
                                                     : kUpperColour;
    canvas.glyph(p.column, p.row, lower ? kFilledPoint : kOpenPoint, colour);
    at.push_back(p);
  }
  for (std::size_t k = 0; k < dirs.size(); ++k) labelPoint(canvas, at[k], shown[k]);
}

void drawDecayCells(CellCanvas& canvas, const PlotSteps& steps, const TreatmentAxis& treatment) {
  // The last canvas row is kept for the labels; the curve has the rows above it.
  const int w = canvas.columns(), plotRows = canvas.rows() - 1;
  // Points start at column 3, so fewer than 4 columns would make the span negative.
  if (w < 4 || plotRows < 1) return;
  for (int row = 0; row < plotRows; ++row) canvas.glyph(1, row, kVerticalLine, kAxisColour);
  canvas.text(0, 0, "1", kLabelColour);
  canvas.text(0, plotRows - 1, "0", kLabelColour);
  std::vector<int> shown;
  std::vector<double> moduli;
  for (std::size_t i = 0; i < steps.vectors.size(); ++i) {
    if (!steps.vectors[i]) continue;
    std::optional<PlotDirection> d = plotDirection(*steps.vectors[i]);
    if (!d) continue;
    shown.push_back(static_cast<int>(i));
    moduli.push_back(d->modulus);
  }
  std::vector<double> fraction = intensityDecay(moduli);
  const int n = static_cast<int>(shown.size());
  std::vector<std::size_t> plotted(shown.begin(), shown.end());
  std::optional<AxisScale> axis = decayAxisScale(treatment.at, treatment.unit, plotted);
  // The axis ends short of the edge: a step at its end keeps room for its label, and the
  // unit stands after that at the end of the label row.
  const int unitAt = w - static_cast<int>(treatment.unit.size()), left = 3;
  // Without an axis the steps are evenly spaced. For a two-letter unit this happens at 9 columns
  // or fewer.
  if (unitAt - 4 <= left) axis.reset();  // too narrow for an axis and its unit
  const int right = axis ? unitAt - 4 : w - 1, span = right - left;
  const int bottom = 2 * plotRows - 1;
  std::vector<Pixel> px;
  for (int k = 0; k < n; ++k) {
    // An axis must mean that each plotted step has a treatment value, as it is read here
    // unchecked. With 40 columns, unit "mT" and an axis end of 80, the span is 31 and step 5 lands
    // in column 5. Evenly spaced, three steps stand at 1/4, 2/4 and 3/4 of the span.
    double along = axis ? *treatment.at[plotted[k]] / axis->end : (k + 1.0) / (n + 1);
    px.push_back({left + static_cast<int>(std::lround(span * along)),
                  bottom - static_cast<int>(std::lround(fraction[k] * bottom))});
  }
  for (int k = 1; k < n; ++k) canvas.line(px[k - 1].x, px[k - 1].y, px[k].x, px[k].y, kPathColour);
  int freeFrom = 0;  // the first column of the label row not yet taken
  for (int k = 0; k < n; ++k) {
    canvas.glyph(px[k].x, px[k].y / 2, kFilledPoint,
                 shown[k] == steps.selected ? kSelectedColour : kFilledColour);
    // The labels may be fewer than the vectors; a step beyond them has an empty note and shows
    // only its number.
    const std::string& note = static_cast<std::size_t>(shown[k]) < steps.labels.size()
                                  ? steps.labels[shown[k]]
                                  : std::string();
    std::string number = std::to_string(shown[k] + 1);
    // The note is tried first, then the shorter number; if neither fits the step has no label.
    // With points at columns 5 and 8, "A10" takes columns 4 to 6 and freeFrom becomes 8. "A20"
    // would start at 7 and is refused, while a one-digit number can still stand at 8.
    for (const std::string& label : {note, number}) {
      if (label.empty()) continue;
      int start = px[k].x - static_cast<int>(label.size() - 1) / 2;
      int room = k + 1 < n ? px[k + 1].x - 1 : w;  // keep clear of the next step's label
      if (start >= freeFrom && start + static_cast<int>(label.size()) <= room &&
          canvas.textIfFree(start, plotRows, label, kLabelColour)) {
        freeFrom = start + static_cast<int>(label.size()) + 1;
        break;
      }
    }
  }
  // The unit gives way if the last label has run into its place.
  if (axis && unitAt >= freeFrom) canvas.textIfFree(unitAt, plotRows, treatment.unit, kLabelColour);
}

// `convention` and `scale` must be those of the diagram already on this canvas, the scale being
// what drawZijderveldCells returned; otherwise the line misses its points.
void drawZijderveldFitCells(CellCanvas& canvas, const PlotVector& from, const PlotVector& to,
                            ZijderveldConvention convention, const AxisScale& scale) {
  CellCircle c = cellCircle(canvas.columns(), canvas.rows());
  ZijderveldPoints a = zijderveldPoints(from, convention), b = zijderveldPoints(to, convention);
  Pixel ah = pixelOf(a.horizontal, c, scale.end), bh = pixelOf(b.horizontal, c, scale.end);
  Pixel av = pixelOf(a.vertical, c, scale.end), bv = pixelOf(b.vertical, c, scale.end);
  canvas.line(ah.x, ah.y, bh.x, bh.y, kFitColour);
  canvas.line(av.x, av.y, bv.x, bv.y, kFitColour);
}

void drawEqualAreaFitCells(CellCanvas& canvas, bool plane, const PlotVector& axis) {
  const int w = canvas.columns(), h = canvas.rows();
  CellCircle c = cellCircle(w, h);
  if (plane) {
    // A plane's `axis` is its pole, and the great circle lies 90 degrees from it. Arcs are drawn
    // one by one, so no line joins the end of one to the start of the next.
    for (const NetArc& arc : netCircle(axis, 90))
      for (std::size_t k = 1; k < arc.points.size(); ++k) {
        Pixel a = pixelOf(arc.points[k - 1], c, 1.0), b = pixelOf(arc.points[k], c, 1.0);
        // The upper hemisphere's half dotted: every other piece.
        if (arc.lower || k % 2) canvas.line(a.x, a.y, b.x, b.y, kFitColour);
      }
    return;
  }
  // An axis without a direction leaves the net unchanged.
  if (std::optional<PlotDirection> d = plotDirection(axis)) {
    CellPosition p = equalAreaCell(d->dec, d->inc, w, h);
    canvas.glyph(p.column, p.row, '*', kFitColour);
  }
}

std::string shortScientific(double v) {
  return scientificText(v, 1);
}

}  // namespace tarvo
