// The three plots of one specimen's steps drawn on text cells (plot/cell_canvas.h), for the
// terminal browser. Filled and open points differ in glyph, not only in colour, so the
// plots read alike on a monochrome terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plot/cell_canvas.h"
#include "plot/decay_axis.h"
#include "plot/projection.h"

namespace tarvo {

inline constexpr std::uint8_t kFilledPoint = 0xFE;  // small square
inline constexpr std::uint8_t kOpenPoint = 'o';

struct CellPosition {
  int column = 0, row = 0;
  bool operator==(const CellPosition&) const = default;
};

// A round plot's centre and radius in pixels on a canvas of `columns` x `rows` cells: the
// largest circle that fits, centred.
struct CellCircle {
  int cx = 0, cy = 0, radius = 0;
};
CellCircle cellCircle(int columns, int rows);

// The cell of a plot point, `unit` being the plot value at the circle's radius.
CellPosition cellOf(const PlotPoint& p, const CellCircle& c, double unit);

// The cell where the equal-area plot on such a canvas puts a direction.
CellPosition equalAreaCell(double decDeg, double incDeg, int columns, int rows);

// The scale of a Zijderveld diagram of these vectors: the axis end, two ticks each way.
AxisScale zijderveldScale(const std::vector<std::optional<PlotVector>>& vectors,
                          ZijderveldConvention convention);

// The cells of a vector's horizontal and vertical points on such a canvas.
struct ZijderveldCells {
  CellPosition horizontal, vertical;
};
ZijderveldCells zijderveldCells(const PlotVector& m, ZijderveldConvention convention,
                                const AxisScale& scale, int columns, int rows);

// Each plot on its canvas. The Zijderveld diagram answers the scale it used.
AxisScale drawZijderveldCells(CellCanvas& canvas, const PlotSteps& steps,
                              ZijderveldConvention convention);
void drawEqualAreaCells(CellCanvas& canvas, const PlotSteps& steps);
// M/Mmax on all rows but the last, which holds the steps' labels where they fit. The steps
// stand on the treatment axis (decayAxisScale), its unit at the row's end; evenly where it
// gives none.
void drawDecayCells(CellCanvas& canvas, const PlotSteps& steps,
                    const TreatmentAxis& treatment = {});

// A fit over the plots drawn by the functions above: its line (the segment from, to) on
// both Zijderveld projections at the scale they used; its direction ('*') or, for a plane,
// its great circle about `axis` on the net.
inline constexpr std::uint8_t kFitColour = 13;  // light magenta
void drawZijderveldFitCells(CellCanvas& canvas, const PlotVector& from, const PlotVector& to,
                            ZijderveldConvention convention, const AxisScale& scale);
void drawEqualAreaFitCells(CellCanvas& canvas, bool plane, const PlotVector& axis);

// "1.2E-03": a modulus in seven characters.
std::string shortScientific(double v);

}  // namespace tarvo
