#include "plot/terminal_plots.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// A net of 25 x 13 cells: centre pixel (12, 12), radius 12 pixels, so cell (12, 6).
TEST(TerminalPlots, TheCellADirectionLandsInOnTheNet) {
  struct Case {
    double dec, inc;
    CellPosition cell;
  } cases[] = {
      {0, 90, {12, 6}},    // vertical: the centre
      {0, 0, {12, 0}},     // north on the primitive: top
      {180, 0, {12, 12}},  // south: bottom
      {90, 0, {24, 6}},    // east: right
      {270, 0, {0, 6}},    // west: left
      {270, -10, {1, 6}},  // west, upward: r = 0.909, as for +10
      {45, 30, {18, 3}},   // r = 0.7071: 6 pixels right, 6 up
      {0, 60, {12, 4}},    // r = 0.366: 4 pixels up, pixel row 8
  };
  for (const Case& c : cases)
    EXPECT_EQ(equalAreaCell(c.dec, c.inc, 25, 13), c.cell) << c.dec << " " << c.inc;
}

// A Zijderveld canvas of 23 x 13: origin pixel (11, 12), axis end 11 pixels.
TEST(TerminalPlots, TheCellsOfAVectorOnTheZijderveldDiagram) {
  AxisScale scale{1, 2};  // end 2: 5.5 pixels per unit
  struct Case {
    PlotVector m;
    ZijderveldConvention convention;
    CellPosition horizontal, vertical;
  } cases[] = {
      // North up: horizontal (E, N), vertical (E, Up).
      {{2, 0, 0}, ZijderveldConvention::NorthUp, {11, 0}, {11, 6}},
      {{0, 2, 2}, ZijderveldConvention::NorthUp, {22, 6}, {22, 11}},
      {{-2, -2, -2}, ZijderveldConvention::NorthUp, {0, 11}, {0, 0}},
      // West up: horizontal (N, W), vertical (N, Up).
      {{2, 0, 0}, ZijderveldConvention::WestUp, {22, 6}, {22, 6}},
      {{0, -2, 0}, ZijderveldConvention::WestUp, {11, 0}, {11, 6}},
      {{1, 0, 2}, ZijderveldConvention::WestUp, {17, 6}, {17, 11}},
  };
  for (const Case& c : cases) {
    ZijderveldCells z = zijderveldCells(c.m, c.convention, scale, 23, 13);
    EXPECT_EQ(z.horizontal, c.horizontal) << c.m[0] << " " << c.m[1] << " " << c.m[2];
    EXPECT_EQ(z.vertical, c.vertical) << c.m[0] << " " << c.m[1] << " " << c.m[2];
  }
}

TEST(TerminalPlots, FilledAndOpenPointsDifferInGlyph) {
  PlotSteps steps;
  steps.vectors = {PlotVector{0, 1, 1}, PlotVector{0, -1, -1}, PlotVector{0, 0, 0}, std::nullopt};
  CellCanvas net(25, 13);
  drawEqualAreaCells(net, steps);
  // Down (I +45) east; up (I -45) west; the zero vector and the missing one nowhere.
  CellPosition down = equalAreaCell(90, 45, 25, 13), up = equalAreaCell(270, -45, 25, 13);
  EXPECT_EQ(net.cell(down.column, down.row).ch, kFilledPoint);
  EXPECT_EQ(net.cell(up.column, up.row).ch, kOpenPoint);
  int points = 0;
  for (int r = 0; r < 13; ++r)
    for (int c = 0; c < 25; ++c)
      points += net.cell(c, r).ch == kFilledPoint || net.cell(c, r).ch == kOpenPoint;
  EXPECT_EQ(points, 2);

  CellCanvas zij(23, 13);
  AxisScale scale = drawZijderveldCells(zij, steps, ZijderveldConvention::NorthUp);
  ZijderveldCells z =
      zijderveldCells(*steps.vectors[0], ZijderveldConvention::NorthUp, scale, 23, 13);
  EXPECT_EQ(zij.cell(z.horizontal.column, z.horizontal.row).ch, kFilledPoint);
  EXPECT_EQ(zij.cell(z.vertical.column, z.vertical.row).ch, kOpenPoint);
}

// On the 50 x 6 canvas of the view: AF and heated steps stand on their axis (columns 3 to
// 44, or 45 for the one-letter unit, which ends the label row), mixed ones evenly.
TEST(TerminalPlots, DecayStepsStandOnTheTreatmentAxis) {
  struct Case {
    std::vector<const char*> notes;
    std::vector<int> columns;
    std::string unit;
  } cases[] = {
      {{"NRM", "AF10", "AF20", "AF40"}, {3, 13, 24, 44}, "mT"},
      {{"NRM", "T100", "T250"}, {3, 14, 29}, "C"},
      {{"NRM", "AF10", "T100", "T200"}, {12, 21, 31, 40}, ""},
  };
  for (const Case& c : cases) {
    PlotSteps plotted;
    std::vector<SavedStep> saved;
    double m = 4;
    for (const char* note : c.notes) {
      plotted.add(note, PlotVector{m, 0, 0});
      saved.push_back(savedStepNamed("S1", note));
      m -= 1;
    }
    CellCanvas canvas(50, 6);
    drawDecayCells(canvas, plotted, treatmentAxisOf(saved));
    std::vector<int> columns;
    for (int col = 0; col < 50; ++col)
      for (int row = 0; row < 5; ++row)
        if (canvas.cell(col, row).ch == kFilledPoint) columns.push_back(col);
    EXPECT_EQ(columns, c.columns) << c.notes[1];
    std::string end;
    for (int col = 50 - static_cast<int>(c.unit.size()); col < 50; ++col)
      end += static_cast<char>(canvas.cell(col, 5).ch);
    EXPECT_EQ(end, c.unit) << c.notes[1];
  }
}

}  // namespace
}  // namespace tarvo
