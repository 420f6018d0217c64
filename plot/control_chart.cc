/*
 * Builds the chart as one growing SVG string. The renderer derives the document's height from the
 * number of panels, then appends a group for each, placed by its index alone. Each panel first
 * computes a scale from its own points and puts its lines and markers through it, so equal heights
 * in two panels do not mean equal values. Limits and flags are taken from the points as given.
 */
#include "plot/control_chart.h"

#include <algorithm>
#include <cmath>

#include "plot/svg_plot.h"
#include "text/number_text.h"

namespace tarvo {
namespace {

// Margins around the plot frame, in SVG units. Of a panel's height of 220, kTop and kInnerHeight
// leave 30 below the frame, where the first and last times are written.
constexpr double kLeft = 90, kRight = 30, kTop = 40, kInnerHeight = 150, kTitleHeight = 40;

// Maps a value to a y coordinate. SVG's y grows downward, hence hi - v: hi lands on top and lo on
// top + 150. It needs hi above lo, as their difference is the divisor.
struct Scale {
  double lo, hi, top;
  double y(double v) const { return top + kInnerHeight * (hi - v) / (hi - lo); }
};

// The range of the values and of the known limits, with a margin; never empty.
Scale scaleOf(const ControlChartPanel& p, double top) {
  double lo = INFINITY, hi = -INFINITY;
  for (const ChartPoint& c : p.points) {
    lo = std::min(lo, c.value);
    hi = std::max(hi, c.value);
    if (c.limits.known) {
      lo = std::min(lo, c.limits.low);
      hi = std::max(hi, c.limits.high);
    }
  }
  // When all values are equal, such as a lone 12.5 without limits, 1 % each way gives 12.375 to
  // 12.625, and the margin below makes it 12.355 to 12.645. The floor of 1e-9 serves values at or
  // near 0, where 1 % would be next to nothing.
  if (!(hi > lo)) {
    const double pad = std::max(1e-9, std::fabs(lo) * 0.01);
    lo -= pad;
    hi += pad;
  }
  const double margin = (hi - lo) * 0.08;
  return {lo - margin, hi + margin, top};
}

// The frame is 780 wide, so ten points stand 86.67 apart, from 90 to 870. A lone point goes to the
// middle, 480, which also avoids dividing by n - 1 = 0.
double xOf(std::size_t i, std::size_t n) {
  const double inner = kChartWidth - kLeft - kRight;
  return kLeft + inner * (n <= 1 ? 0.5 : static_cast<double>(i) / (n - 1));
}

// A polyline through the points whose limits are known, of low, high or median.
std::string limitLine(const ControlChartPanel& p, const Scale& s, double DriftLimits::*which,
                      const char* cls) {
  std::string pts;
  for (std::size_t i = 0; i < p.points.size(); ++i) {
    const DriftLimits& l = p.points[i].limits;
    // The index still counts skipped points, so each vertex keeps the x of its own marker; the
    // line runs straight across a gap.
    if (!l.known) continue;
    pts += (pts.empty() ? "" : " ") + fixedText(xOf(i, p.points.size()), 2) + "," +
           fixedText(s.y(l.*which), 2);
  }
  if (pts.empty()) return "";
  return "<polyline class=\"" + std::string(cls) + "\" points=\"" + pts + "\" fill=\"none\" " +
         (std::string(cls) == "median" ? "stroke=\"#888\" stroke-dasharray=\"4 3\""
                                       : "stroke=\"#c60\"") +
         "/>\n";
}

std::string panelSvg(const ControlChartPanel& p, std::size_t index) {
  // The frame's upper edge: 80 for panel 0, 300 for panel 1.
  const double top = kTitleHeight + index * kChartPanelHeight + kTop;
  const Scale s = scaleOf(p, top);
  std::string out = "<g data-panel=\"" + std::to_string(index) + "\">\n";
  out += "<text x=\"" + fixedText(kLeft, 2) + "\" y=\"" + fixedText(top - 12, 2) +
         "\" font-size=\"14\">" + xmlEscaped(p.title) + "</text>\n";
  out += "<rect x=\"" + fixedText(kLeft, 2) + "\" y=\"" + fixedText(top, 2) + "\" width=\"" +
         fixedText(kChartWidth - kLeft - kRight, 2) + "\" height=\"" + fixedText(kInnerHeight, 2) +
         "\" fill=\"none\" stroke=\"#000\"/>\n";
  for (double v : {s.lo, s.hi})
    out += "<text x=\"" + fixedText(kLeft - 6, 2) + "\" y=\"" + fixedText(s.y(v) + 4, 2) +
           "\" font-size=\"11\" text-anchor=\"end\">" + generalText(v, 6) + "</text>\n";
  // SVG paints in document order, so the limits lie under the trace, and the markers come last so
  // that no line hides them.
  out += limitLine(p, s, &DriftLimits::low, "limit");
  out += limitLine(p, s, &DriftLimits::high, "limit");
  out += limitLine(p, s, &DriftLimits::median, "median");
  std::string trace;
  for (std::size_t i = 0; i < p.points.size(); ++i)
    trace += (trace.empty() ? "" : " ") + fixedText(xOf(i, p.points.size()), 2) + "," +
             fixedText(s.y(p.points[i].value), 2);
  out += "<polyline points=\"" + trace + "\" fill=\"none\" stroke=\"#36c\"/>\n";
  for (std::size_t i = 0; i < p.points.size(); ++i) {
    const ChartPoint& c = p.points[i];
    out += "<circle data-panel=\"" + std::to_string(index) + "\" data-point=\"" +
           std::to_string(i + 1) + "\" data-flagged=\"" + (c.flagged ? "yes" : "no") + "\" cx=\"" +
           fixedText(xOf(i, p.points.size()), 2) + "\" cy=\"" + fixedText(s.y(c.value), 2) +
           "\" r=\"" + (c.flagged ? "6\" fill=\"#d00\"" : "3\" fill=\"#36c\"") + "><title>" +
           xmlEscaped(c.at + " " + generalText(c.value, 6) +
                      (c.flagged ? " outside " + generalText(c.limits.low, 6) + " to " +
                                       generalText(c.limits.high, 6)
                                 : "")) +
           "</title></circle>\n";
  }
  if (!p.points.empty()) {
    out += "<text x=\"" + fixedText(kLeft, 2) + "\" y=\"" + fixedText(top + kInnerHeight + 16, 2) +
           "\" font-size=\"11\">" + xmlEscaped(p.points.front().at) + "</text>\n";
    out += "<text x=\"" + fixedText(kChartWidth - kRight, 2) + "\" y=\"" +
           fixedText(top + kInnerHeight + 16, 2) + "\" font-size=\"11\" text-anchor=\"end\">" +
           xmlEscaped(p.points.back().at) + "</text>\n";
  }
  return out + "</g>\n";
}

}  // namespace

std::string renderControlChartSvg(const std::string& title,
                                  const std::vector<ControlChartPanel>& panels) {
  // Room for one panel is kept even when there is none: the height is 260 for zero or one panel
  // and 480 for two.
  const double height = kTitleHeight + kChartPanelHeight * std::max<std::size_t>(1, panels.size());
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      fixedText(kChartWidth, 2) + "\" height=\"" + fixedText(height, 2) + "\" viewBox=\"0 0 " +
      fixedText(kChartWidth, 2) + " " + fixedText(height, 2) + "\" font-family=\"sans-serif\">\n";
  out += "<text x=\"" + fixedText(kLeft, 2) + "\" y=\"24\" font-size=\"16\">" + xmlEscaped(title) +
         "</text>\n";
  for (std::size_t i = 0; i < panels.size(); ++i) out += panelSvg(panels[i], i);
  return out + "</svg>\n";
}

}  // namespace tarvo
