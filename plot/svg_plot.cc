#include "plot/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "text/escape_text.h"

namespace tarvo {

namespace {

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
  return buf;
}

std::string amps(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

std::string sci(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3E", v);
  return buf;
}

std::string oneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

struct Plotted {
  int number;  // from 1
  std::string label;
  PlotVector vector;
  PlotDirection direction;
};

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
                    oneDecimal(p.direction.dec) + " I " + oneDecimal(p.direction.inc) + " M " +
                    sci(p.direction.modulus) + " A/m") +
         "</title>";
}

void text(std::ostream& o, double x, double y, const std::string& s, const char* anchor,
          int size = 11) {
  o << "<text x=\"" << num(x) << "\" y=\"" << num(y) << "\" font-size=\"" << size
    << "\" text-anchor=\"" << anchor << "\">" << xmlEscaped(s) << "</text>\n";
}

void line(std::ostream& o, double x1, double y1, double x2, double y2, const char* extra = "") {
  o << "<line x1=\"" << num(x1) << "\" y1=\"" << num(y1) << "\" x2=\"" << num(x2) << "\" y2=\""
    << num(y2) << "\" stroke=\"black\"" << extra << "/>\n";
}

void point(std::ostream& o, const Plotted& p, const char* plot, double x, double y, bool filled,
           const char* colour) {
  o << "<circle data-step=\"" << p.number << "\" data-plot=\"" << plot << "\" cx=\"" << num(x)
    << "\" cy=\"" << num(y) << "\" r=\"4\" stroke=\"" << colour << "\" fill=\""
    << (filled ? colour : "white") << "\">" << title(p) << "</circle>\n";
}

void polyline(std::ostream& o, const std::vector<std::pair<double, double>>& pts,
              const char* colour, const char* extra = "") {
  if (pts.size() < 2) return;
  o << "<polyline fill=\"none\" stroke=\"" << colour << "\"" << extra << " points=\"";
  for (std::size_t i = 0; i < pts.size(); ++i)
    o << (i ? " " : "") << num(pts[i].first) << "," << num(pts[i].second);
  o << "\"/>\n";
}

// Step labels of one plot. Steps often end up on one spot (the last steps of a specimen
// near the origin), so each label takes the first place around its point that no earlier
// label holds; when all are taken it goes to the first, overlapping, so every step keeps its
// label.
class StepLabels {
 public:
  void place(std::ostream& o, double x, double y, const std::string& label) {
    // Font size 9: about 5.5 units a character, 9 high.
    const double w = 5.5 * static_cast<double>(label.size()), h = 9;
    struct Spot {
      double x, y;
      const char* anchor;
      double left;  // the box's left edge from x
    };
    const Spot spots[] = {{x + 6, y - 6, "start", 0},  {x + 6, y + 12, "start", 0},
                          {x - 6, y - 6, "end", -w},   {x - 6, y + 12, "end", -w},
                          {x + 6, y - 16, "start", 0}, {x + 6, y + 22, "start", 0}};
    const Spot* chosen = &spots[0];
    for (const Spot& sp : spots) {
      Box b{sp.x + sp.left, sp.y - h, w, h};
      if (!collides(b)) {
        chosen = &sp;
        break;
      }
    }
    taken_.push_back({chosen->x + chosen->left, chosen->y - h, w, h});
    text(o, chosen->x, chosen->y, label, chosen->anchor, 9);
  }

 private:
  struct Box {
    double x, y, w, h;
  };
  bool collides(const Box& b) const {
    for (const Box& t : taken_)
      if (b.x < t.x + t.w && t.x < b.x + b.w && b.y < t.y + t.h && t.y < b.y + b.h) return true;
    return false;
  }
  std::vector<Box> taken_;
};

void zijderveld(std::ostream& o, const SvgPlotInput& in, const std::vector<Plotted>& steps) {
  const SvgCircleFrame f = kZijderveldFrame;
  double extent = 0;
  for (const Plotted& p : steps) {
    ZijderveldPoints z = zijderveldPoints(p.vector, in.convention);
    for (double c : {z.horizontal.h, z.horizontal.v, z.vertical.h, z.vertical.v})
      extent = std::max(extent, std::fabs(c));
  }
  const int ticks = 4;
  AxisScale scale = roundAxisScale(extent > 0 ? extent : 1, ticks);
  auto px = [&](double h) { return f.cx + h / scale.end * f.radius; };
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
    if (k % 2 == 0) {
      text(o, px(d), f.cy + 15, amps(d), "middle", 9);
      text(o, f.cx - 6, py(d) + 3, amps(d), "end", 9);
    }
  }
  std::array<std::string, 4> names = zijderveldAxisNames(in.convention);
  text(o, f.cx + f.radius + 6, f.cy + 4, names[0], "start");
  text(o, f.cx - f.radius - 6, f.cy + 4, names[1], "end");
  text(o, f.cx, f.cy - f.radius - 8, names[2], "middle");
  text(o, f.cx, f.cy + f.radius + 16, names[3], "middle");
  text(o, f.cx, f.cy + f.radius + 32,
       "A/m; tick " + amps(scale.step) + " A/m; horizontal filled, vertical open", "middle", 10);

  std::vector<std::pair<double, double>> hPath, vPath;
  for (const Plotted& p : steps) {
    ZijderveldPoints z = zijderveldPoints(p.vector, in.convention);
    hPath.push_back({px(z.horizontal.h), py(z.horizontal.v)});
    vPath.push_back({px(z.vertical.h), py(z.vertical.v)});
  }
  polyline(o, hPath, "#1f4e99");
  polyline(o, vPath, "#b03030", " stroke-dasharray=\"4 3\"");
  StepLabels labels;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    point(o, steps[i], "zijderveld-horizontal", hPath[i].first, hPath[i].second, true, "#1f4e99");
    point(o, steps[i], "zijderveld-vertical", vPath[i].first, vPath[i].second, false, "#b03030");
    labels.place(o, hPath[i].first, hPath[i].second, steps[i].label);
  }
  o << "</g>\n";
}

void equalArea(std::ostream& o, const std::vector<Plotted>& steps) {
  const SvgCircleFrame f = kEqualAreaFrame;
  o << "<g id=\"equal-area\">\n";
  text(o, f.cx, f.cy - f.radius - 30, "Equal-area projection", "middle", 13);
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
    double r = equalAreaRadius(inc) * f.radius;
    for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      double x = f.cx + dx * r, y = f.cy + dy * r;
      if (dx)
        line(o, x, y - 2, x, y + 2);
      else
        line(o, x - 2, y, x + 2, y);
    }
  }
  text(o, f.cx, f.cy - f.radius - 8, "N", "middle");
  text(o, f.cx + f.radius + 6, f.cy + 4, "E", "start");
  text(o, f.cx, f.cy + f.radius + 16, "S", "middle");
  text(o, f.cx - f.radius - 6, f.cy + 4, "W", "end");
  text(o, f.cx, f.cy + f.radius + 32, "lower hemisphere filled, upper open; marks at 30 and 60",
       "middle", 10);
  std::vector<std::pair<double, double>> path;
  for (const Plotted& p : steps) {
    PlotPoint e = equalAreaPoint(p.direction.dec, p.direction.inc);
    path.push_back({f.cx + e.h * f.radius, f.cy - e.v * f.radius});
  }
  polyline(o, path, "#888888", " stroke-width=\"0.6\"");
  StepLabels labels;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    point(o, steps[i], "equal-area", path[i].first, path[i].second, steps[i].direction.inc >= 0,
          "#1f4e99");
    labels.place(o, path[i].first, path[i].second, steps[i].label);
  }
  o << "</g>\n";
}

void decay(std::ostream& o, const std::vector<Plotted>& steps) {
  const SvgBoxFrame f = kDecayFrame;
  std::vector<double> moduli;
  for (const Plotted& p : steps) moduli.push_back(p.direction.modulus);
  std::vector<double> fraction = intensityDecay(moduli);
  double mmax = moduli.empty() ? 0 : *std::max_element(moduli.begin(), moduli.end());
  const double bottom = f.top + f.height;
  o << "<g id=\"intensity-decay\">\n";
  text(o, f.left + f.width / 2, f.top - 30, "Intensity decay", "middle", 13);
  line(o, f.left, bottom, f.left + f.width, bottom);
  line(o, f.left, f.top, f.left, bottom);
  for (int k = 0; k <= 4; ++k) {
    double y = bottom - k * 0.25 * f.height;
    line(o, f.left - 4, y, f.left, y);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.2f", k * 0.25);
    text(o, f.left - 7, y + 3, buf, "end", 9);
  }
  text(o, f.left, f.top - 10, "M/Mmax (Mmax " + sci(mmax) + " A/m)", "start", 10);
  text(o, f.left + f.width / 2, bottom + 40, "step", "middle", 10);
  std::vector<std::pair<double, double>> path;
  const double n = static_cast<double>(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    double x = f.left + f.width * (static_cast<double>(i) + 1) / (n + 1);
    path.push_back({x, bottom - fraction[i] * f.height});
    line(o, x, bottom, x, bottom + 4);
    text(o, x, bottom + 16, steps[i].label, "middle", 9);
  }
  polyline(o, path, "#1f4e99");
  for (std::size_t i = 0; i < steps.size(); ++i)
    point(o, steps[i], "intensity-decay", path[i].first, path[i].second, true, "#1f4e99");
  o << "</g>\n";
}

}  // namespace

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
  if (plotted == 1) notes.insert(notes.begin(), "one step only: no path to draw");
  if (plotted == 0) notes.insert(notes.begin(), "no step to plot");
  return notes;
}

std::string renderPlotSvg(const SvgPlotInput& in) {
  std::vector<Plotted> steps = plottedSteps(in);
  // The notes stand below the plots' captions, one a line: the document grows with them
  // rather than have them climb over the captions.
  const std::vector<std::string> notes = svgPlotNotes(in);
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
  zijderveld(o, in, steps);
  equalArea(o, steps);
  decay(o, steps);
  double y = kSvgHeight - 10;
  for (const std::string& note : notes) {
    text(o, 20, y, note, "start", 10);
    y += 12;
  }
  o << "</svg>\n";
  return o.str();
}

}  // namespace tarvo
