// The three plots of one specimen's steps as one SVG document, written as text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plot/projection.h"

namespace tarvo {

struct SvgPlotInput {
  std::string specimen, system, date;
  ZijderveldConvention convention = ZijderveldConvention::NorthUp;
  PlotSteps steps;  // labelled by the note, or "step N" when it has none
};

// Where the plots sit in the document, in its user units (y downward).
struct SvgCircleFrame {
  double cx, cy, radius;
};
struct SvgBoxFrame {
  double left, top, width, height;
};
inline constexpr double kSvgWidth = 1040, kSvgHeight = 470;
// The Zijderveld diagram's origin at the centre; `radius` is the axis end.
inline constexpr SvgCircleFrame kZijderveldFrame{185, 250, 140};
// The primitive circle of the equal-area net.
inline constexpr SvgCircleFrame kEqualAreaFrame{520, 250, 140};
// M/Mmax from 0 at the bottom to 1 at the top; step i of n (from 0) at
// left + width × (i + 1) / (n + 1).
inline constexpr SvgBoxFrame kDecayFrame{730, 110, 280, 280};

// What the reader should know about the plot: one step only, steps not plotted and why.
std::vector<std::string> svgPlotNotes(const SvgPlotInput& in);

// The document. Every plotted step has one element per plot with data-step="N" (N from 1,
// in the order of the steps) and data-plot naming the plot, each with a <title>.
std::string renderPlotSvg(const SvgPlotInput& in);

// Text with &, <, >, " and ' escaped for XML, after escapeText (text/escape_text.h).
std::string xmlEscaped(const std::string& s);

}  // namespace tarvo
