// The three plots of one specimen's steps as one SVG document, written as text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/pca.h"
#include "plot/projection.h"

namespace tarvo {

// A fit drawn over the plots: its line on the Zijderveld diagram (or, for a plane, its great
// circle on the net), its direction on the net and its figures in the caption.
struct SvgFit {
  FitKind kind = FitKind::Line;
  std::size_t first = 0, last = 0;  // the run, as indices into the steps
  PlotVector axis{};                // unit: the line's direction or the plane's pole
  PlotVector centre{};              // a point of the line: the origin for an anchored one
  double dec = 0, inc = 0, mad = 0;
  std::optional<double> dang;
  std::string chosen;  // how it was chosen: "standing interpretation", "--steps"
};

// The fit of kind `kind` to steps first..last; why there is none in `why`.
std::optional<SvgFit> svgFitOf(const PlotSteps& steps, std::size_t first, std::size_t last,
                               FitKind kind, std::string& why);

// The fit's line as a segment from, to: as far along its axis as its run's steps (and, for
// a line through it, the origin) reach.
std::pair<PlotVector, PlotVector> fitSegment(const SvgFit& fit, const PlotSteps& steps);

struct SvgPlotInput {
  std::string specimen, system, date;
  ZijderveldConvention convention = ZijderveldConvention::NorthUp;
  bool specimenAxes = false;  // the axes named x, y, z (the specimen system), not N, E, down
  PlotSteps steps;            // labelled by the note, or "step N" when it has none
  // Each step's place on the treatment axis and the axis's unit ("mT", "C"): the decay
  // plot stands on that axis, NRM at 0; the steps are evenly spaced when the unit is empty.
  std::vector<std::optional<double>> treatment;
  std::string treatmentUnit;
  std::optional<SvgFit> fit;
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
// left + width × (i + 1) / (n + 1), or on the treatment axis from 0 at the left to its round
// end at the right.
inline constexpr SvgBoxFrame kDecayFrame{730, 110, 280, 280};

// What the reader should know about the plot: one step only, steps not plotted and why.
std::vector<std::string> svgPlotNotes(const SvgPlotInput& in);

// The document. Every plotted step has one element per plot with data-step="N" (N from 1,
// in the order of the steps) and data-plot naming the plot, each with a <title>.
std::string renderPlotSvg(const SvgPlotInput& in);

// A site's plot: each specimen's kept direction (or great circle) on one equal-area net,
// with the site's mean and its α95 circle.
struct SvgSiteMember {
  std::string specimen;
  bool plane = false;
  double dec = 0, inc = 0;  // a plane's pole
};
struct SvgSiteInput {
  std::string site, system;
  std::vector<SvgSiteMember> members;
  double dec = 0, inc = 0;  // the mean
  std::optional<double> alpha95, k;
  int n = 0, lines = 0, planes = 0;
};
inline constexpr SvgCircleFrame kSiteNetFrame{260, 270, 170};
std::string renderSiteSvg(const SvgSiteInput& in);

// Text with &, <, >, " and ' escaped for XML, after escapeText (text/escape_text.h).
std::string xmlEscaped(const std::string& s);

}  // namespace tarvo
