/*
 * Builds two kinds of standalone SVG document as text: a specimen's three demagnetization plots
 * and a site's directions on the net. renderPlotSvg reduces its input to the steps that have a
 * direction and hands that one list to the three drawing routines, so a step keeps its number
 * across the plots. svgFitOf makes the fit such an input can carry, with indices into the full
 * step list, not the reduced one. SVG paints in document order, so paths are written before the
 * points on them, and a plot's placed labels follow once its obstacles are registered.
 */
#include "plot/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "analysis/demag_series.h"
#include "plot/decay_axis.h"
#include "plot/label_placer.h"
#include "plot/net_circle.h"
#include "text/escape_text.h"
#include "text/number_text.h"

namespace tarvo {

namespace {

// A coordinate; one that rounds to zero is written 0.00, never -0.00.
std::string num(double v) {
  return fixedText(std::fabs(v) < 0.005 ? 0.0 : v, 2);
}

// A step that can be drawn, with its direction worked out once. The number counts the input's
// steps, skipped ones included, so number - 1 indexes in.steps and in.treatment, while a position
// in the list of Plotted does not.
struct Plotted {
  int number;  // from 1
  std::string label;
  PlotVector vector;
  PlotDirection direction;
};

// Leaves out steps without a vector and those for which plotDirection finds no direction. If the
// second of three steps has no vector, the result holds numbers 1 and 3. svgPlotNotes makes the
// same two checks to explain the gaps, so the two must change together.
std::vector<Plotted> plottedSteps(const SvgPlotInput& in) {
  std::vector<Plotted> out;
  for (std::size_t i = 0; i < in.steps.size(); ++i) {
    const std::optional<PlotVector>& v = in.steps.vectors[i];
    if (!v) continue;
    std::optional<PlotDirection> d = plotDirection(*v);
    if (!d) continue;
    out.push_back({static_cast<int>(i + 1), in.steps.labels[i], *v, *d});
  }
  return out;
}

std::string title(const Plotted& p) {
  return "<title>" +
         xmlEscaped("step " + std::to_string(p.number) + " " + p.label + ": D " +
                    fixedText(p.direction.dec, 1) + " I " + fixedText(p.direction.inc, 1) + " M " +
                    scientificText(p.direction.modulus, 3) + " A/m") +
         "</title>";
}

// Escapes the string itself, so callers pass it raw; text escaped beforehand would show its
// entities on the page. The anchor is written as it is and must be a valid text-anchor value.
void text(std::ostream& o, double x, double y, const std::string& s, const char* anchor,
          int size = 11) {
  o << "<text x=\"" << num(x) << "\" y=\"" << num(y) << "\" font-size=\"" << size
    << "\" text-anchor=\"" << anchor << "\">" << xmlEscaped(s) << "</text>\n";
}

// The extra attributes follow a closing quote directly and are not escaped, so the string must
// begin with a space. The same holds for polyline.
void line(std::ostream& o, double x1, double y1, double x2, double y2, const char* extra = "") {
  o << "<line x1=\"" << num(x1) << "\" y1=\"" << num(y1) << "\" x2=\"" << num(x2) << "\" y2=\""
    << num(y2) << "\" stroke=\"black\"" << extra << "/>\n";
}

// A step bears the same data-step in each plot, and data-plot tells its circles apart. An open
// point is filled white rather than left without a fill, which hides the path running beneath it.
void point(std::ostream& o, const Plotted& p, const char* plot, double x, double y, bool filled,
           const char* colour) {
  o << "<circle data-step=\"" << p.number << "\" data-plot=\"" << plot << "\" cx=\"" << num(x)
    << "\" cy=\"" << num(y) << "\" r=\"4\" stroke=\"" << colour << "\" fill=\""
    << (filled ? colour : "white") << "\">" << title(p) << "</circle>\n";
}

void polyline(std::ostream& o, const std::vector<std::pair<double, double>>& pts,
              const char* colour, const char* extra = "") {
  // One point makes no path, so a single plotted step yields its circles and no empty element.
  if (pts.size() < 2) return;
  o << "<polyline fill=\"none\" stroke=\"" << colour << "\"" << extra << " points=\"";
  for (std::size_t i = 0; i < pts.size(); ++i)
    o << (i ? " " : "") << num(pts[i].first) << "," << num(pts[i].second);
  o << "\"/>\n";
}

// Step labels of one plot, clear of each other and of the plot's points (see LabelPlacer).
class StepLabels {
 public:
  // The default radius equals the r="4" that point writes; change them together, or labels will
  // touch the circles. Coordinates are those of the document, so each plot needs its own
  // StepLabels.
  void blockPoint(double x, double y, double r = 4) { placer_.blockPoint(x, y, r); }
  void block(double x, double y, double w, double h) { placer_.block({x, y, w, h}); }
  void place(std::ostream& o, double x, double y, const std::string& label) {
    PlacedLabel p = placer_.place(x, y, label);
    text(o, p.x, p.y, label, p.anchor, 9);
  }

 private:
  LabelPlacer placer_;
};

struct Xy {
  double x, y;
};

// Each point is projected on the fit's axis, giving its distance t from the centre, and the
// segment runs from the smallest t to the largest. This needs an axis of unit length. With the
// centre at the origin, axis (1, 0, 0) and points at x = 5, 3 and 2, t runs from 2 to 5. An empty
// run leaves both ends at 0 before the origin is considered.
std::pair<PlotVector, PlotVector> segmentOf(const SvgFit& fit, const std::vector<Plotted>& run) {
  auto along = [&](const PlotVector& p) {
    return (p[0] - fit.centre[0]) * fit.axis[0] + (p[1] - fit.centre[1]) * fit.axis[1] +
           (p[2] - fit.centre[2]) * fit.axis[2];
  };
  double lo = 0, hi = 0;
  bool first = true;
  for (const Plotted& p : run) {
    double t = along(p.vector);
    lo = first ? t : std::min(lo, t);
    hi = first ? t : std::max(hi, t);
    first = false;
  }
  // Kinds other than the free line take the origin into account, so their segment is stretched to
  // reach the origin's projection: 2 to 5 becomes 0 to 5. A free line need not pass near the
  // origin and keeps to its points.
  if (fit.kind != FitKind::Line) {
    double t = along({0, 0, 0});
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  auto at = [&](double t) {
    return PlotVector{fit.centre[0] + t * fit.axis[0], fit.centre[1] + t * fit.axis[1],
                      fit.centre[2] + t * fit.axis[2]};
  };
  return {at(lo), at(hi)};
}

// The fit's first and last count from 0 and are both included, while the numbers count from 1:
// first 2 and last 5 select numbers 3 to 6. Steps that are not plotted are already absent, so the
// run can be shorter than the fit's range, or empty.
std::vector<Plotted> runOf(const SvgFit& fit, const std::vector<Plotted>& steps) {
  std::vector<Plotted> run;
  for (const Plotted& p : steps)
    if (p.number >= static_cast<int>(fit.first) + 1 && p.number <= static_cast<int>(fit.last) + 1)
      run.push_back(p);
  return run;
}

void zijderveld(std::ostream& o, const SvgPlotInput& in, const std::vector<Plotted>& steps) {
  const SvgCircleFrame f = kZijderveldFrame;
  // One extent serves both axes and both projections, because unequal scales would distort the
  // angles read from the diagram. Absolute values are taken since the axes reach equally far on
  // either side of the centre.
  double extent = 0;
  for (const Plotted& p : steps) {
    ZijderveldPoints z = zijderveldPoints(p.vector, in.convention);
    for (double c : {z.horizontal.h, z.horizontal.v, z.vertical.h, z.vertical.v})
      extent = std::max(extent, std::fabs(c));
  }
  const int ticks = 4;
  AxisScale scale = roundAxisScale(extent > 0 ? extent : 1, ticks);
  auto px = [&](double h) { return f.cx + h / scale.end * f.radius; };
  // SVG's y grows downward, so the upward coordinate is subtracted.
  auto py = [&](double v) { return f.cy - v / scale.end * f.radius; };

  o << "<g id=\"zijderveld\">\n";
  text(o, f.cx, f.cy - f.radius - 30, "Zijderveld diagram", "middle", 13);
  line(o, f.cx - f.radius, f.cy, f.cx + f.radius, f.cy);
  line(o, f.cx, f.cy - f.radius, f.cx, f.cy + f.radius);
  for (int k = -ticks; k <= ticks; ++k) {
    if (k == 0) continue;
    double d = k * scale.step;
    line(o, px(d), f.cy - 3, px(d), f.cy + 3);
    line(o, f.cx - 3, py(d), f.cx + 3, py(d));
    // Every second tick is numbered, k = -4, -2, 2 and 4. The loop that blocks these numbers for
    // the labels further down steps by 2 and must follow any change here.
    if (k % 2 == 0) {
      text(o, px(d), f.cy + 15, generalText(d, 3), "middle", 9);
      text(o, f.cx - 6, py(d) + 3, generalText(d, 3), "end", 9);
    }
  }
  std::array<std::string, 4> names = zijderveldAxisNames(in.convention, in.specimenAxes);
  text(o, f.cx + f.radius + 6, f.cy + 4, names[0], "start");
  text(o, f.cx - f.radius - 6, f.cy + 4, names[1], "end");
  text(o, f.cx, f.cy - f.radius - 8, names[2], "middle");
  text(o, f.cx, f.cy + f.radius + 16, names[3], "middle");
  text(o, f.cx, f.cy + f.radius + 32,
       "A/m; tick " + generalText(scale.step, 3) + " A/m; horizontal filled, vertical open",
       "middle", 10);

  // Both paths hold document coordinates in the order of steps, one entry for each, so an index i
  // means the same step in the obstacle, circle and label loops below.
  std::vector<std::pair<double, double>> hPath, vPath;
  for (const Plotted& p : steps) {
    ZijderveldPoints z = zijderveldPoints(p.vector, in.convention);
    hPath.push_back({px(z.horizontal.h), py(z.horizontal.v)});
    vPath.push_back({px(z.vertical.h), py(z.vertical.v)});
  }
  polyline(o, hPath, "#1f4e99");
  polyline(o, vPath, "#b03030", " stroke-dasharray=\"4 3\"");
  // A plane has no single line to show here; equalArea draws it as a circle on the net instead.
  if (in.fit && in.fit->kind != FitKind::Plane) {
    std::vector<Plotted> run = runOf(*in.fit, steps);
    if (!run.empty()) {
      auto [from, to] = segmentOf(*in.fit, run);
      // A straight segment stays straight in either projection, so projecting its two ends is
      // enough.
      ZijderveldPoints a = zijderveldPoints(from, in.convention);
      ZijderveldPoints b = zijderveldPoints(to, in.convention);
      o << "<line data-plot=\"zijderveld-fit-horizontal\" x1=\"" << num(px(a.horizontal.h))
        << "\" y1=\"" << num(py(a.horizontal.v)) << "\" x2=\"" << num(px(b.horizontal.h))
        << "\" y2=\"" << num(py(b.horizontal.v)) << "\" stroke=\"#e08000\" stroke-width=\"2\"/>\n";
      o << "<line data-plot=\"zijderveld-fit-vertical\" x1=\"" << num(px(a.vertical.h))
        << "\" y1=\"" << num(py(a.vertical.v)) << "\" x2=\"" << num(px(b.vertical.h)) << "\" y2=\""
        << num(py(b.vertical.v))
        << "\" stroke=\"#e08000\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>\n";
    }
  }
  // Labels on both projections, the horizontal point's first; every point is an obstacle
  // before any label is placed, and so are the axis names.
  StepLabels labels;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    labels.blockPoint(hPath[i].first, hPath[i].second);
    labels.blockPoint(vPath[i].first, vPath[i].second);
  }
  for (int k = -ticks; k <= ticks; k += 2) {
    if (k == 0) continue;
    // The width is estimated at 5.5 units a character for text of size 9, so a number of six
    // characters blocks 33 units.
    const double d = k * scale.step, w = 5.5 * static_cast<double>(generalText(d, 3).size());
    labels.block(px(d) - w / 2, f.cy + 6, w, 10);  // the numbers under the axis
    labels.block(f.cx - 6 - w, py(d) - 6, w, 10);  // and beside the vertical one
  }
  labels.block(f.cx + f.radius + 2, f.cy - 8, 40, 16);
  labels.block(f.cx - f.radius - 42, f.cy - 8, 40, 16);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    point(o, steps[i], "zijderveld-horizontal", hPath[i].first, hPath[i].second, true, "#1f4e99");
    point(o, steps[i], "zijderveld-vertical", vPath[i].first, vPath[i].second, false, "#b03030");
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    labels.place(o, hPath[i].first, hPath[i].second, steps[i].label);
    labels.place(o, vPath[i].first, vPath[i].second, steps[i].label);
  }
  o << "</g>\n";
}

// The net's arcs of a circle about `axis`, solid below, dashed above.
void netArcs(std::ostream& o, const SvgCircleFrame& f, const PlotVector& axis, double angle,
             const char* colour, const char* plot) {
  // Each arc becomes a polyline of its own, so no stroke joins the end of one to the start of the
  // next. One circle can therefore give several elements with the same data-plot. The points come
  // on the unit net and are scaled to the frame here.
  for (const NetArc& arc : netCircle(axis, angle)) {
    std::vector<std::pair<double, double>> pts;
    for (const PlotPoint& p : arc.points)
      pts.push_back({f.cx + p.h * f.radius, f.cy - p.v * f.radius});
    std::string extra = std::string(" data-plot=\"") + plot + "\" stroke-width=\"1.5\"" +
                        (arc.lower ? "" : " stroke-dasharray=\"4 3\"");
    polyline(o, pts, colour, extra.c_str());
  }
}

void netFrame(std::ostream& o, const SvgCircleFrame& f, bool specimenAxes) {
  o << "<circle cx=\"" << num(f.cx) << "\" cy=\"" << num(f.cy) << "\" r=\"" << num(f.radius)
    << "\" fill=\"none\" stroke=\"black\"/>\n";
  // N, E, S, W ticks on the primitive; marks at inclinations 30 and 60 on the cross.
  line(o, f.cx, f.cy - f.radius, f.cx, f.cy - f.radius + 8);
  line(o, f.cx + f.radius, f.cy, f.cx + f.radius - 8, f.cy);
  line(o, f.cx, f.cy + f.radius, f.cx, f.cy + f.radius - 8);
  line(o, f.cx - f.radius, f.cy, f.cx - f.radius + 8, f.cy);
  line(o, f.cx - 4, f.cy, f.cx + 4, f.cy);
  line(o, f.cx, f.cy - 4, f.cx, f.cy + 4);
  for (double inc : {30.0, 60.0}) {
    // The marks are not evenly spaced: 30 degrees lies at 0.707 of the radius from the centre and
    // 60 degrees at 0.366.
    double r = equalAreaRadius(inc) * f.radius;
    for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      double x = f.cx + dx * r, y = f.cy + dy * r;
      // The short stroke stands across its arm of the cross: upright on the east and west arms,
      // level on the north and south ones.
      if (dx)
        line(o, x, y - 2, x, y + 2);
      else
        line(o, x - 2, y, x + 2, y);
    }
  }
  text(o, f.cx, f.cy - f.radius - 8, specimenAxes ? "x" : "N", "middle");
  text(o, f.cx + f.radius + 6, f.cy + 4, specimenAxes ? "y" : "E", "start");
  text(o, f.cx, f.cy + f.radius + 16, specimenAxes ? "-x" : "S", "middle");
  text(o, f.cx - f.radius - 6, f.cy + 4, specimenAxes ? "-y" : "W", "end");
  text(o, f.cx, f.cy + f.radius + 32, "lower hemisphere filled, upper open; marks at 30 and 60",
       "middle", 10);
}

// A fit's or a mean's direction on the net: a diamond, filled when it points down.
void netStar(std::ostream& o, const SvgCircleFrame& f, double dec, double inc, const char* plot,
             const char* colour) {
  // The corners lie 7 units from the centre, which the obstacle radius for the mean in
  // renderSiteSvg has to cover. An inclination of exactly 0 counts as downward and is filled, as
  // it is for the circles.
  PlotPoint e = equalAreaPoint(dec, inc);
  double x = f.cx + e.h * f.radius, y = f.cy - e.v * f.radius;
  o << "<polygon data-plot=\"" << plot << "\" points=\"" << num(x) << "," << num(y - 7) << " "
    << num(x + 7) << "," << num(y) << " " << num(x) << "," << num(y + 7) << " " << num(x - 7) << ","
    << num(y) << "\" stroke=\"" << colour << "\" stroke-width=\"1.5\" fill=\""
    << (inc >= 0 ? colour : "white") << "\"/>\n";
}

void equalArea(std::ostream& o, const SvgPlotInput& in, const std::vector<Plotted>& steps) {
  const SvgCircleFrame f = kEqualAreaFrame;
  o << "<g id=\"equal-area\">\n";
  text(o, f.cx, f.cy - f.radius - 30, "Equal-area projection", "middle", 13);
  netFrame(o, f, in.specimenAxes);
  std::vector<std::pair<double, double>> path;
  for (const Plotted& p : steps) {
    PlotPoint e = equalAreaPoint(p.direction.dec, p.direction.inc);
    path.push_back({f.cx + e.h * f.radius, f.cy - e.v * f.radius});
  }
  // Successive steps are joined by straight chords, not great circles, even where one is in the
  // upper hemisphere and the next in the lower. The line shows only the order of the steps.
  polyline(o, path, "#888888", " stroke-width=\"0.6\"");
  // A plane's axis is its pole, so the plane itself is the circle 90 degrees away from it. Any
  // other kind has a direction and gets a diamond.
  if (in.fit) {
    if (in.fit->kind == FitKind::Plane)
      netArcs(o, f, in.fit->axis, 90, "#e08000", "equal-area-fit");
    else
      netStar(o, f, in.fit->dec, in.fit->inc, "equal-area-fit", "#e08000");
  }
  StepLabels labels;
  for (const auto& [x, y] : path) labels.blockPoint(x, y);
  for (std::size_t i = 0; i < steps.size(); ++i)
    point(o, steps[i], "equal-area", path[i].first, path[i].second, steps[i].direction.inc >= 0,
          "#1f4e99");
  for (std::size_t i = 0; i < steps.size(); ++i)
    labels.place(o, path[i].first, path[i].second, steps[i].label);
  o << "</g>\n";
}

// The decay plot's x axis for the plotted steps; none when they are spaced evenly.
std::optional<AxisScale> treatmentScale(const SvgPlotInput& in, const std::vector<Plotted>& steps) {
  // Treatments are matched to steps by index, so a list of another length, an empty one included,
  // cannot be used and the steps are spaced evenly.
  if (in.treatment.size() != in.steps.size()) return std::nullopt;
  std::vector<std::size_t> plotted;
  // Back from numbers counted from 1 to indices into the full treatment list.
  for (const Plotted& p : steps) plotted.push_back(static_cast<std::size_t>(p.number - 1));
  return decayAxisScale(in.treatment, in.treatmentUnit, plotted);
}

void decay(std::ostream& o, const SvgPlotInput& in, const std::vector<Plotted>& steps) {
  const SvgBoxFrame f = kDecayFrame;
  std::vector<double> moduli;
  std::vector<Vec3> vectors;
  for (const Plotted& p : steps) {
    moduli.push_back(p.direction.modulus);
    vectors.push_back(p.vector);
  }
  std::vector<double> fraction = intensityDecay(moduli);
  std::vector<double> vds = vdsCurve(vectors);
  // max_element on an empty range returns its end, which must not be dereferenced.
  double mmax = moduli.empty() ? 0 : *std::max_element(moduli.begin(), moduli.end());
  const double bottom = f.top + f.height;
  std::optional<AxisScale> axis = treatmentScale(in, steps);
  o << "<g id=\"intensity-decay\">\n";
  text(o, f.left + f.width / 2, f.top - 30, "Intensity decay", "middle", 13);
  line(o, f.left, bottom, f.left + f.width, bottom);
  line(o, f.left, f.top, f.left, bottom);
  for (int k = 0; k <= 4; ++k) {
    double y = bottom - k * 0.25 * f.height;
    line(o, f.left - 4, y, f.left, y);
    text(o, f.left - 7, y + 3, fixedText(k * 0.25, 2), "end", 9);
  }
  text(o, f.left, f.top - 10, "M/Mmax (Mmax " + scientificText(mmax, 3) + " A/m)", "start", 10);
  std::vector<std::pair<double, double>> path, vdsPath;
  const double n = static_cast<double>(steps.size());
  StepLabels labels;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Even spacing puts step i at (i + 1)/(n + 1) of the width: three steps stand at a quarter, a
    // half and three quarters, clear of both edges. It is replaced when there is a treatment axis,
    // where a treatment of 20 on an axis ending at 80 stands at a quarter. That branch
    // dereferences the treatment, so a scale must exist only if each plotted step has one.
    double x = f.left + f.width * (static_cast<double>(i) + 1) / (n + 1);
    if (axis)
      x = f.left +
          f.width * *in.treatment[static_cast<std::size_t>(steps[i].number - 1)] / axis->end;
    path.push_back({x, bottom - fraction[i] * f.height});
    // The curve is relative to its first value, so values of 10, 6 and 1 plot at 1, 0.6 and 0.1.
    // Without a positive first value there is nothing to divide by and the dashed curve is left
    // out.
    if (!vds.empty() && vds[0] > 0) vdsPath.push_back({x, bottom - vds[i] / vds[0] * f.height});
    // Without a treatment axis the step labels serve as the tick names. This is why labels are
    // placed beside the points only when there is an axis; otherwise each would appear twice.
    if (!axis) {
      line(o, x, bottom, x, bottom + 4);
      text(o, x, bottom + 16, steps[i].label, "middle", 9);
    }
  }
  if (axis) {
    // Ticks are set at quarters of the width but named k × step, which agrees only while the axis
    // ends at four steps. A scale made with another number of ticks would put wrong numbers under
    // them.
    for (int k = 0; k <= 4; ++k) {
      double x = f.left + f.width * k / 4.0;
      line(o, x, bottom, x, bottom + 4);
      text(o, x, bottom + 16, generalText(k * axis->step, 3), "middle", 9);
    }
    // Any unit other than "mT" is named as a temperature.
    const std::string what =
        in.treatmentUnit == "mT" ? "alternating field (mT)" : "temperature (C)";
    text(o, f.left + f.width / 2, bottom + 40, what, "middle", 10);
  } else {
    text(o, f.left + f.width / 2, bottom + 40, "step", "middle", 10);
  }
  polyline(o, vdsPath, "#2a8a2a", " data-plot=\"vds\" stroke-dasharray=\"5 3\"");
  polyline(o, path, "#1f4e99");
  // The legend of the second curve stands under the first's, clear of the axis's name.
  text(o, f.left + f.width, f.top + 4, "dashed: VDS/VDS(NRM)", "end", 10);
  for (const auto& [x, y] : path) labels.blockPoint(x, y);
  // The dashed curve has no circles, yet its corners are blocked too, so labels keep off them.
  for (const auto& [x, y] : vdsPath) labels.blockPoint(x, y);
  labels.block(f.left, f.top - 20, 200, 13);                 // the axis's name
  labels.block(f.left + f.width - 110, f.top - 6, 110, 13);  // the legend
  for (std::size_t i = 0; i < steps.size(); ++i)
    point(o, steps[i], "intensity-decay", path[i].first, path[i].second, true, "#1f4e99");
  if (axis)
    for (std::size_t i = 0; i < steps.size(); ++i)
      labels.place(o, path[i].first, path[i].second, steps[i].label);
  o << "</g>\n";
}

// The line under the heading with the fit's figures.
std::string fitCaption(const SvgFit& fit, const SvgPlotInput& in) {
  // The labels are indexed without a check, so first and last must lie within in.steps. svgFitOf
  // ensures this for the steps it was given by lowering last to the final point used.
  std::string run = in.steps.labels[fit.first] + ".." + in.steps.labels[fit.last];
  std::string t = std::string("Fit: ") + fitKindName(fit.kind) + " " + run + " (" + fit.chosen +
                  "), " + (fit.kind == FitKind::Plane ? "pole " : "") + "Dec " +
                  fixedText(fit.dec, 1) + ", Inc " + fixedText(fit.inc, 1) + ", MAD " +
                  fixedText(fit.mad, 1);
  // The DANG figure is optional and simply drops out of the caption when the fit has none.
  if (fit.dang) t += ", DANG " + fixedText(*fit.dang, 1);
  return t + " degrees";
}

}  // namespace

// Replaces one character at a time in a single pass, so the ampersand that begins a written entity
// is not itself escaped again. Both kinds of quote are covered, which makes the result fit for
// attribute values as well as text.
std::string xmlEscaped(const std::string& s) {
  std::string out;
  // Control bytes and bytes of no UTF-8 are no XML: they are written as \xHH first.
  for (char c : escapeText(s)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      // The cast matters where char is signed: the bytes of a UTF-8 letter beyond ASCII would be
      // negative there, fall below 0x20 and turn into question marks.
      default:
        // Control characters cannot appear in XML 1.0 text.
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return out;
}

std::vector<std::string> svgPlotNotes(const SvgPlotInput& in) {
  std::vector<std::string> notes;
  std::size_t plotted = 0;
  for (std::size_t i = 0; i < in.steps.size(); ++i) {
    const std::optional<PlotVector>& v = in.steps.vectors[i];
    std::string which = "step " + std::to_string(i + 1) + " " + in.steps.labels[i];
    if (!v)
      notes.push_back(which + ": no " + in.system + " direction, not plotted");
    else if (!plotDirection(*v))
      notes.push_back(which + ": zero vector, not plotted");
    else
      ++plotted;
  }
  // The summary goes in front of the notes on single steps. At most one of these two lines
  // applies, as they test the same count for 1 and for 0.
  if (plotted == 1) notes.insert(notes.begin(), "one step only: no path to draw");
  if (plotted == 0) notes.insert(notes.begin(), "no step to plot");
  return notes;
}

std::pair<PlotVector, PlotVector> fitSegment(const SvgFit& fit, const PlotSteps& steps) {
  // Only the steps need filling in, because plottedSteps reads nothing else of the input. The ends
  // returned are vectors in the units of the steps, not document coordinates.
  SvgPlotInput in;
  in.steps = steps;
  return segmentOf(fit, runOf(fit, plottedSteps(in)));
}

// Fits the steps from first to last, both included and counted from 0. A step without a vector
// inside the range makes the whole fit fail rather than being passed over. The reason goes to why,
// which is left untouched on success.
std::optional<SvgFit> svgFitOf(const PlotSteps& steps, std::size_t first, std::size_t last,
                               FitKind kind, std::string& why) {
  std::vector<Vec3> points;
  std::vector<std::string> labels;
  for (std::size_t i = first; i <= last && i < steps.size(); ++i) {
    if (!steps.vectors[i]) {
      why = "step " + steps.labels[i] + " has no vector in this system";
      return std::nullopt;
    }
    points.push_back(*steps.vectors[i]);
    labels.push_back(steps.labels[i]);
  }
  Fit f = fitSteps(points, kind, labels);
  if (!f.ok()) {
    why = f.why;
    return std::nullopt;
  }
  SvgFit s;
  s.kind = kind;
  s.first = first;
  // Taken from the points used, since the loop stops at the end of the steps: first 2 and last 9
  // among six steps use four points, and last becomes 5.
  s.last = first + points.size() - 1;
  s.axis = f.axis;
  s.dec = f.direction.dec;
  s.inc = f.direction.inc;
  s.mad = f.mad;
  s.dang = f.dang;
  // The free line runs through the centre of mass, the line with the origin through that of
  // the n + 1 points; the anchored one through the origin.
  if (kind == FitKind::Line || kind == FitKind::Origin) {
    Vec3 sum{0, 0, 0};
    for (const Vec3& p : points) sum = sum + p;
    // The origin adds nothing to the sum but counts as one more point. For points at x = 2 and x =
    // 4 the centre is 3 for the free line and 2 with the origin.
    double count = static_cast<double>(points.size()) + (kind == FitKind::Origin ? 1 : 0);
    s.centre = (1.0 / count) * sum;
  }
  return s;
}

std::string renderPlotSvg(const SvgPlotInput& in) {
  std::vector<Plotted> steps = plottedSteps(in);
  // The notes stand below the plots' captions, one a line: the document grows with them
  // rather than have them climb over the captions.
  const std::vector<std::string> notes = svgPlotNotes(in);
  // The nominal height has room for one note, and each further one adds 12 units, the same step as
  // y takes in the loop below. Three notes add 24, and the last baseline stays 10 units above the
  // bottom edge.
  const double height =
      kSvgHeight + 12.0 * static_cast<double>(notes.empty() ? 0 : notes.size() - 1);
  std::ostringstream o;
  o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(kSvgWidth) << "\" height=\""
    << num(height) << "\" viewBox=\"0 0 " << num(kSvgWidth) << " " << num(height)
    << "\" font-family=\"sans-serif\">\n"
    << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  std::string heading = in.specimen + " - " + in.system + " system - " + in.date;
  o << "<title>" << xmlEscaped(heading) << "</title>\n";
  text(o, kSvgWidth / 2, 28, heading, "middle", 16);
  if (in.fit) text(o, kSvgWidth / 2, 50, fitCaption(*in.fit, in), "middle", 12);
  zijderveld(o, in, steps);
  equalArea(o, in, steps);
  decay(o, in, steps);
  double y = kSvgHeight - 10;
  for (const std::string& note : notes) {
    text(o, 20, y, note, "start", 10);
    y += 12;
  }
  o << "</svg>\n";
  return o.str();
}

// Draws the net and its members, then the mean with its circle, then the labels, and sets the
// figures beside them. Positions are worked out in a pass of their own, before anything is drawn
// from them.
std::string renderSiteSvg(const SvgSiteInput& in) {
  const SvgCircleFrame f = kSiteNetFrame;
  const double width = 760, height = 520;
  std::ostringstream o;
  o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(width) << "\" height=\""
    << num(height) << "\" viewBox=\"0 0 " << num(width) << " " << num(height)
    << "\" font-family=\"sans-serif\">\n"
    << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  std::string heading = "Site " + in.site + " - " + in.system + " system";
  o << "<title>" << xmlEscaped(heading) << "</title>\n";
  text(o, width / 2, 28, heading, "middle", 16);
  o << "<g id=\"site-net\">\n";
  // The comparison is with the exact word systemName gives for the specimen system; any other text
  // gets compass letters.
  netFrame(o, f, in.system == "specimen");
  StepLabels labels;
  std::vector<Xy> at;
  for (const SvgSiteMember& m : in.members) {
    PlotPoint e = equalAreaPoint(m.dec, m.inc);
    // Planes get an entry too, which keeps the indices of at in step with in.members. They are not
    // blocked, as no circle is drawn at their pole.
    at.push_back({f.cx + e.h * f.radius, f.cy - e.v * f.radius});
    if (!m.plane) labels.blockPoint(at.back().x, at.back().y);
  }
  for (std::size_t i = 0; i < in.members.size(); ++i) {
    const SvgSiteMember& m = in.members[i];
    if (m.plane) {
      // A plane's dec and inc are those of its pole, so the great circle lies 90 degrees from that
      // direction. The modulus of 1 is enough because only the direction counts.
      netArcs(o, f, vectorOf(m.dec, m.inc, 1), 90, "#888888", "site-plane");
      continue;
    }
    o << "<circle data-plot=\"site-specimen\" cx=\"" << num(at[i].x) << "\" cy=\"" << num(at[i].y)
      << "\" r=\"4\" stroke=\"#1f4e99\" fill=\"" << (m.inc >= 0 ? "#1f4e99" : "white")
      << "\"><title>"
      << xmlEscaped(m.specimen + ": D " + fixedText(m.dec, 1) + " I " + fixedText(m.inc, 1))
      << "</title></circle>\n";
  }
  // A circle as wide as a hemisphere says nothing the figures do not: it is left out.
  const bool circle = in.alpha95 && *in.alpha95 < 90;
  // alpha95 serves as the angular radius of the circle about the mean. When it is absent or at
  // least 90 no circle is drawn, and the last line of the text changes with the same flag.
  if (circle) netArcs(o, f, vectorOf(in.dec, in.inc, 1), *in.alpha95, "#e08000", "site-alpha95");
  netStar(o, f, in.dec, in.inc, "site-mean", "#e08000");
  PlotPoint e = equalAreaPoint(in.dec, in.inc);
  // A radius of 8 covers the diamond, whose corners lie 7 units out; the default of 4 would let
  // labels run into it.
  labels.blockPoint(f.cx + e.h * f.radius, f.cy - e.v * f.radius, 8);
  for (std::size_t i = 0; i < in.members.size(); ++i)
    if (!in.members[i].plane) labels.place(o, at[i].x, at[i].y, in.members[i].specimen);
  o << "</g>\n";
  // The figures beside the net.
  const double x = 470;
  double y = 110;
  // A missing figure is shown as a dash, so that it cannot be taken for a zero.
  auto fixedOr = [](const std::optional<double>& v) { return v ? fixedText(*v, 1) : "-"; };
  std::vector<std::string> lines = {
      "Mean: Dec " + fixedText(in.dec, 1) + ", Inc " + fixedText(in.inc, 1) + " degrees",
      "alpha95 " + fixedOr(in.alpha95) + " degrees, k " + fixedOr(in.k),
      "N " + std::to_string(in.n) + " (" + std::to_string(in.lines) + " lines, " +
          std::to_string(in.planes) + " planes)",
  };
  for (const std::string& l : lines) {
    text(o, x, y, l, "start", 12);
    y += 16;
  }
  y += 12;
  text(o, x, y, "Specimen", "start", 12);
  text(o, x + 170, y, "Dec", "end", 12);
  text(o, x + 220, y, "Inc", "end", 12);
  for (const SvgSiteMember& m : in.members) {
    // y moves on before each row, so after the loop it stands at the last row, or at the heading
    // if there are no members, and the two closing lines are set from there.
    y += 16;
    text(o, x, y, m.specimen, "start", 12);
    text(o, x + 170, y, fixedText(m.dec, 1), "end", 12);
    text(o, x + 220, y, fixedText(m.inc, 1) + (m.plane ? " (pole)" : ""), "end", 12);
  }
  text(o, x, y + 26, "diamond: the mean", "start", 10);
  text(
      o, x, y + 40,
      circle ? "the circle about it: alpha95" : "alpha95 too wide to draw: the directions disagree",
      "start", 10);
  o << "</svg>\n";
  return o.str();
}

}  // namespace tarvo
