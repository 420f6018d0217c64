#include "plot/svg_plot.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>

namespace tarvo {
namespace {

PlotSteps stepsOf(const std::vector<std::pair<std::string, std::optional<PlotVector>>>& steps) {
  PlotSteps out;
  for (const auto& [label, vector] : steps) out.add(label, vector);
  return out;
}

struct Element {
  std::string name;
  std::map<std::string, std::string> attrs;
  std::string text;  // of its direct <title> child, for points
};

// The document's elements in order; fails the test when it is not well-formed XML.
std::vector<Element> parseSvg(const std::string& svg) {
  // The parser's callbacks share this through a void pointer, as captureless lambdas are needed to
  // convert to C function pointers.
  struct State {
    std::vector<Element> all;
    // Holds indices rather than pointers, because growing the element list may move its items.
    std::vector<std::size_t> open;
    bool inTitle = false;
  } st;
  XML_Parser p = XML_ParserCreate("UTF-8");
  XML_SetUserData(p, &st);
  XML_SetElementHandler(
      p,
      [](void* d, const XML_Char* name, const XML_Char** atts) {
        auto& s = *static_cast<State*>(d);
        Element e{name, {}, {}};
        // Expat passes attributes as alternating names and values ended by a null pointer.
        for (int i = 0; atts[i]; i += 2) e.attrs[atts[i]] = atts[i + 1];
        s.inTitle = e.name == "title";
        s.all.push_back(e);
        s.open.push_back(s.all.size() - 1);
      },
      [](void* d, const XML_Char*) {
        auto& s = *static_cast<State*>(d);
        s.open.pop_back();
        s.inTitle = false;
      });
  // Expat may deliver one run of text in several calls, so the pieces are appended. The title
  // itself is on top of the stack, which puts the element that holds it second from the top.
  XML_SetCharacterDataHandler(p, [](void* d, const XML_Char* t, int n) {
    auto& s = *static_cast<State*>(d);
    // A title's text belongs to the element that holds it.
    if (s.inTitle && s.open.size() >= 2) s.all[s.open[s.open.size() - 2]].text.append(t, n);
  });
  // The final 1 says that this is the whole input, so an unclosed element is an error. The state
  // lives on this stack frame, which is enough because parsing ends inside this call.
  bool ok = XML_Parse(p, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
  // EXPECT and not ASSERT: a fatal assertion cannot be used in a function that returns a value,
  // and the parser still has to be freed.
  EXPECT_TRUE(ok) << XML_ErrorString(XML_GetErrorCode(p)) << " at line "
                  << XML_GetCurrentLineNumber(p);
  XML_ParserFree(p);
  return st.all;
}

// The pointers lead into the given list, which must outlive them and stay unchanged.
std::vector<const Element*> points(const std::vector<Element>& all, const std::string& plot,
                                   int step) {
  std::vector<const Element*> out;
  for (const Element& e : all)
    if (e.attrs.count("data-step") && e.attrs.at("data-plot") == plot &&
        e.attrs.at("data-step") == std::to_string(step))
      out.push_back(&e);
  return out;
}

SvgPlotInput fixture() {
  SvgPlotInput in;
  in.specimen = "K<1>&A";
  in.system = "specimen";
  in.date = "2026-12-22";
  in.steps = stepsOf({{"NRM", PlotVector{2, 0, 0}},    // north, 2 A/m: the axis end
                      {"AF10", PlotVector{0, 1, 1}},   // east and down: D 90, I 45
                      {"AF20", PlotVector{0, 0, -1}},  // straight up
                      {"AF30", PlotVector{0, 0, 0}},   // zero: listed, not plotted
                      {"step 5", std::nullopt}});
  return in;
}

// Traces three steps through the three plots. Their moduli are 2, 1.414 and 1, so the decay
// heights are 1, 0.7071 and 0.5 of the frame; step 2 at inclination 45 lies at sqrt(2)·sin(22.5°)
// = 0.5412 of the net's radius.
TEST(SvgPlot, EveryStepsPointWhereItsValuesPutIt) {
  SvgPlotInput in = fixture();
  std::vector<Element> all = parseSvg(renderPlotSvg(in));
  const double zx = kZijderveldFrame.cx, zy = kZijderveldFrame.cy, zr = kZijderveldFrame.radius;
  const double ex = kEqualAreaFrame.cx, ey = kEqualAreaFrame.cy, er = kEqualAreaFrame.radius;
  const double bottom = kDecayFrame.top + kDecayFrame.height, dl = kDecayFrame.left;
  const double dw = kDecayFrame.width, dh = kDecayFrame.height;
  struct Expect {
    const char* plot;
    int step;
    double x, y;
    bool filled;
  } cases[] = {
      // The axes end at 2 A/m (the largest component); north up, east to the right.
      {"zijderveld-horizontal", 1, zx, zy - zr, true},
      {"zijderveld-vertical", 1, zx, zy, false},
      {"zijderveld-horizontal", 2, zx + zr / 2, zy, true},
      {"zijderveld-vertical", 2, zx + zr / 2, zy + zr / 2, false},
      {"zijderveld-horizontal", 3, zx, zy, true},
      {"zijderveld-vertical", 3, zx, zy - zr / 2, false},
      {"equal-area", 1, ex, ey - er, true},
      {"equal-area", 2, ex + 0.5411961 * er, ey, true},
      {"equal-area", 3, ex, ey, false},  // upper hemisphere: open
      {"intensity-decay", 1, dl + dw / 4, bottom - dh, true},
      {"intensity-decay", 2, dl + dw / 2, bottom - std::sqrt(0.5) * dh, true},
      {"intensity-decay", 3, dl + dw * 3 / 4, bottom - 0.5 * dh, true},
  };
  for (const Expect& c : cases) {
    auto found = points(all, c.plot, c.step);
    // Exactly one circle is wanted, and ASSERT stops the test before found[0] is read from an
    // empty list.
    ASSERT_EQ(found.size(), 1u) << c.plot << " " << c.step;
    const Element& e = *found[0];
    // Coordinates are written with two decimals, hence the tolerance of 0.01.
    EXPECT_NEAR(std::stod(e.attrs.at("cx")), c.x, 0.01) << c.plot << " " << c.step;
    EXPECT_NEAR(std::stod(e.attrs.at("cy")), c.y, 0.01) << c.plot << " " << c.step;
    EXPECT_EQ(e.attrs.at("fill") != "white", c.filled) << c.plot << " " << c.step;
  }
  EXPECT_EQ(points(all, "equal-area", 2)[0]->text, "step 2 AF10: D 90.0 I 45.0 M 1.414E+00 A/m");
  // Neither the zero vector nor the absent one may leave a point in any of these plots.
  for (const char* plot : {"zijderveld-horizontal", "equal-area", "intensity-decay"}) {
    EXPECT_TRUE(points(all, plot, 4).empty());
    EXPECT_TRUE(points(all, plot, 5).empty());
  }
}

// The last steps of a specimen often fall on one spot: each keeps a label, none over another.
TEST(SvgPlot, LabelsOfStepsOnOneSpotDoNotOverlap) {
  SvgPlotInput in;
  in.specimen = "S1";
  in.system = "specimen";
  in.date = "2026-12-25";
  in.steps = stepsOf({{"NRM", PlotVector{2, 1, 1}},
                      {"AF40", PlotVector{0.2, -0.1, 0.3}},
                      {"AF60", PlotVector{0.198, -0.099, 0.297}},
                      {"AF80", PlotVector{0.196, -0.098, 0.294}}});
  std::vector<Element> all = parseSvg(renderPlotSvg(in));
  for (const char* group : {"zijderveld", "equal-area"}) {
    SCOPED_TRACE(group);
    // The step labels are the small texts of the plot's group: each one's left and right edge (at
    // least 18 wide: three or four letters) and base.
    struct Label {
      double left, right, y;
    };
    std::vector<Label> at;
    bool inside = false;
    for (const Element& e : all) {
      if (e.name == "g") inside = e.attrs.count("id") && e.attrs.at("id") == group;
      if (!inside || e.name != "text" || e.attrs.at("font-size") != "9") continue;
      double x = std::stod(e.attrs.at("x")), y = std::stod(e.attrs.at("y"));
      const std::string& anchor = e.attrs.at("text-anchor");
      // Leave out the axes' numbers: centred, or ending beside the vertical axis.
      if (anchor == "middle" ||
          (anchor == "end" && std::fabs(x - (kZijderveldFrame.cx - 6)) < 0.01))
        continue;
      at.push_back(anchor == "end" ? Label{x - 18, x, y} : Label{x, x + 18, y});
    }
    // Both projections' points are labelled on the Zijderveld diagram.
    ASSERT_EQ(at.size(), std::string(group) == "zijderveld" ? 8u : 4u);
    for (std::size_t i = 0; i < at.size(); ++i)
      for (std::size_t j = i + 1; j < at.size(); ++j)
        EXPECT_TRUE(std::fabs(at[i].y - at[j].y) >= 9 || at[i].right <= at[j].left ||
                    at[j].right <= at[i].left)
            << i << " and " << j << " at " << at[i].left << "," << at[i].y;
  }
}

const Element* byPlot(const std::vector<Element>& all, const std::string& plot) {
  for (const Element& e : all)
    if (e.attrs.count("data-plot") && e.attrs.at("data-plot") == plot) return &e;
  return nullptr;
}

// One component decaying to the origin: the free line runs through its steps, from the
// first's projection to the last's, on both projections; its direction on the net where
// the component points; its figures under the title.
TEST(SvgPlot, TheFitLineRunsThroughItsStepsOnBothProjections) {
  SvgPlotInput in;
  in.specimen = "S1";
  in.system = "geographic";
  in.steps = stepsOf({{"NRM", PlotVector{0.5, 0.5, 0.2}},  // off the line: not in the run
                      {"A10", PlotVector{1.0, 0.5, 1.0}},
                      {"A20", PlotVector{0.6, 0.3, 0.6}},
                      {"A40", PlotVector{0.2, 0.1, 0.2}}});
  std::string why;
  in.fit = svgFitOf(in.steps, 1, 3, FitKind::Line, why);
  ASSERT_TRUE(in.fit) << why;
  in.fit->chosen = "--steps";
  std::vector<Element> all = parseSvg(renderPlotSvg(in));
  const double zx = kZijderveldFrame.cx, zy = kZijderveldFrame.cy;
  const double unit = kZijderveldFrame.radius / 1.0;  // axis end 1 A/m (4 ticks of 0.25)
  const Element* h = byPlot(all, "zijderveld-fit-horizontal");
  const Element* v = byPlot(all, "zijderveld-fit-vertical");
  ASSERT_TRUE(h && v);
  auto near = [](const Element* e, double x1, double y1, double x2, double y2) {
    std::array<double, 4> got = {std::stod(e->attrs.at("x1")), std::stod(e->attrs.at("y1")),
                                 std::stod(e->attrs.at("x2")), std::stod(e->attrs.at("y2"))};
    // The segment's ends are the run's extreme points, in either order.
    bool same = std::fabs(got[0] - x1) < 0.01 && std::fabs(got[1] - y1) < 0.01 &&
                std::fabs(got[2] - x2) < 0.01 && std::fabs(got[3] - y2) < 0.01;
    bool swapped = std::fabs(got[0] - x2) < 0.01 && std::fabs(got[1] - y2) < 0.01 &&
                   std::fabs(got[2] - x1) < 0.01 && std::fabs(got[3] - y1) < 0.01;
    return same || swapped;
  };
  // North up: horizontal (E, N), vertical (E, Up).
  EXPECT_TRUE(near(h, zx + 0.5 * unit, zy - 1.0 * unit, zx + 0.1 * unit, zy - 0.2 * unit));
  EXPECT_TRUE(near(v, zx + 0.5 * unit, zy + 1.0 * unit, zx + 0.1 * unit, zy + 0.2 * unit));
  EXPECT_NEAR(in.fit->mad, 0, 1e-6);
  EXPECT_NEAR(in.fit->dec, 26.565, 0.001);
  EXPECT_NEAR(in.fit->inc, 41.810, 0.001);
  const Element* star = byPlot(all, "equal-area-fit");
  ASSERT_TRUE(star);
  EXPECT_EQ(star->name, "polygon");
  std::string svg = renderPlotSvg(in);
  EXPECT_NE(svg.find("Fit: line A10..A40 (--steps), Dec 26.6, Inc 41.8, MAD 0.0, DANG 0.0 degrees"),
            std::string::npos);

  // A plane: its great circle on the net, no line on the Zijderveld diagram.
  in.fit = svgFitOf(in.steps, 0, 3, FitKind::Plane, why);
  ASSERT_TRUE(in.fit) << why;
  all = parseSvg(renderPlotSvg(in));
  EXPECT_FALSE(byPlot(all, "zijderveld-fit-horizontal"));
  ASSERT_TRUE(byPlot(all, "equal-area-fit"));
  EXPECT_EQ(byPlot(all, "equal-area-fit")->name, "polyline");
  // Too few steps: no fit, and why.
  EXPECT_FALSE(svgFitOf(in.steps, 3, 3, FitKind::Line, why));
  EXPECT_FALSE(why.empty());
}

// On the treatment axis the steps stand at their field, NRM at 0; the VDS curve beside
// M/Mmax starts at 1.
TEST(SvgPlot, DecayStandsOnTheTreatmentAxisWithTheVdsCurve) {
  SvgPlotInput in;
  in.system = "specimen";
  in.specimenAxes = true;
  in.steps = stepsOf({{"NRM", PlotVector{2, 0, 0}},
                      {"A5", PlotVector{1, 0, 0}},
                      {"A10", PlotVector{0.5, 0, 0}},
                      {"A80", PlotVector{0.1, 0, 0}}});
  in.treatment = {0.0, 5.0, 10.0, 80.0};
  in.treatmentUnit = "mT";
  std::string svg = renderPlotSvg(in);
  std::vector<Element> all = parseSvg(svg);
  const double dl = kDecayFrame.left, dw = kDecayFrame.width;
  const double xs[] = {dl, dl + dw * 5 / 80, dl + dw * 10 / 80, dl + dw};
  for (int i = 0; i < 4; ++i) {
    auto p = points(all, "intensity-decay", i + 1);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(std::stod(p[0]->attrs.at("cx")), xs[i], 0.01) << i;
  }
  const Element* vds = byPlot(all, "vds");
  ASSERT_TRUE(vds);
  EXPECT_EQ(vds->attrs.at("points").substr(0, 13), "730.00,110.00");  // VDS/VDS(NRM) = 1 at 0
  EXPECT_NE(svg.find(">alternating field (mT)<"), std::string::npos);
  // The specimen system's axes are x, y, z.
  EXPECT_NE(svg.find(">x/-z<"), std::string::npos);
  EXPECT_NE(svg.find(">-y<"), std::string::npos);
  EXPECT_EQ(svg.find(">N/Up<"), std::string::npos);
}

TEST(SvgPlot, SitePlotDrawsEachSpecimenTheMeanAndItsCircle) {
  SvgSiteInput in;
  in.site = "S<1>";
  in.system = "geographic";
  in.members = {{"S1A", false, 10, 40}, {"S1B", false, 20, 45}, {"S1C", true, 200, 10}};
  in.dec = 15;
  in.inc = 43;
  in.alpha95 = 8;
  in.k = 50;
  in.n = 3;
  in.lines = 2;
  in.planes = 1;
  std::string svg = renderSiteSvg(in);
  std::vector<Element> all = parseSvg(svg);
  int specimens = 0;
  for (const Element& e : all)
    if (e.attrs.count("data-plot") && e.attrs.at("data-plot") == "site-specimen") ++specimens;
  EXPECT_EQ(specimens, 2);
  EXPECT_TRUE(byPlot(all, "site-plane"));
  ASSERT_TRUE(byPlot(all, "site-mean"));
  // The α95 circle: every point at 8 degrees from the mean, as the net draws it.
  const Element* circle = byPlot(all, "site-alpha95");
  ASSERT_TRUE(circle);
  std::istringstream pts(circle->attrs.at("points"));
  std::string xy;
  const SvgCircleFrame f = kSiteNetFrame;
  PlotVector mean = vectorOf(15, 43, 1);
  while (pts >> xy) {
    double x = (std::stod(xy.substr(0, xy.find(','))) - f.cx) / f.radius;
    double y = -(std::stod(xy.substr(xy.find(',') + 1)) - f.cy) / f.radius;
    // Back from the net to a direction: r = sqrt(2) sin((90 - I) / 2).
    double r = std::hypot(x, y);
    double inc = 90 - 2 * std::asin(r / std::sqrt(2.0)) * 180 / M_PI;
    double dec = std::atan2(x, y) * 180 / M_PI;
    PlotVector d = vectorOf(dec, inc, 1);
    double angle = std::acos(d[0] * mean[0] + d[1] * mean[1] + d[2] * mean[2]) * 180 / M_PI;
    EXPECT_NEAR(angle, 8, 0.1);  // the coordinates are written to 0.01
  }
  EXPECT_NE(svg.find("Site S&lt;1&gt; - geographic system"), std::string::npos);
  EXPECT_NE(svg.find("Mean: Dec 15.0, Inc 43.0 degrees"), std::string::npos);
  EXPECT_NE(svg.find("alpha95 8.0 degrees, k 50.0"), std::string::npos);
  // Two directions far apart: a95 of 180 degrees, no circle but the words.
  in.alpha95 = 180;
  svg = renderSiteSvg(in);
  EXPECT_FALSE(byPlot(parseSvg(svg), "site-alpha95"));
  EXPECT_NE(svg.find("alpha95 too wide to draw"), std::string::npos);
}

TEST(SvgPlot, TitleAxesAndNotesAreText) {
  std::string svg = renderPlotSvg(fixture());
  // Called for its check that the document is well-formed; the elements are not needed.
  parseSvg(svg);
  EXPECT_NE(svg.find("K&lt;1&gt;&amp;A - specimen system - 2026-12-22"), std::string::npos);
  EXPECT_NE(svg.find(">N/Up<"), std::string::npos);
  // The largest component is 2 A/m, which four ticks cover in steps of 0.5.
  EXPECT_NE(svg.find("tick 0.5 A/m"), std::string::npos);
  EXPECT_NE(svg.find("step 4 AF30: zero vector, not plotted"), std::string::npos);
  // The words "step 5" appear twice because the note puts the step's number before its label, and
  // this label is itself "step 5".
  EXPECT_NE(svg.find("step 5 step 5: no specimen direction, not plotted"), std::string::npos);

  SvgPlotInput west = fixture();
  west.convention = ZijderveldConvention::WestUp;
  std::vector<Element> all = parseSvg(renderPlotSvg(west));
  // North to the right now: the NRM's horizontal point at the axis's right end.
  auto nrm = points(all, "zijderveld-horizontal", 1);
  ASSERT_EQ(nrm.size(), 1u);
  // North is 2 A/m, the axis end, so the point stands at 185 + 140 = 325.
  EXPECT_NEAR(std::stod(nrm[0]->attrs.at("cx")), kZijderveldFrame.cx + kZijderveldFrame.radius,
              0.01);
}

// Names and notes come from data files: control bytes and bytes of no UTF-8 would make the
// document no XML (and reach a terminal that shows it); they are written escaped.
TEST(SvgPlot, ControlBytesInNamesAndNotesAreWrittenEscaped) {
  SvgPlotInput in = fixture();
  in.specimen = "K\x1b]0;x\x07";
  in.steps.labels[1] =
      "AF\x9b"
      "6n\x01\xc2\x85";
  std::string svg = renderPlotSvg(in);
  parseSvg(svg);
  for (char c : svg) EXPECT_FALSE((c >= 0 && c < 0x20 && c != '\n') || c == 0x7f) << int(c);
  EXPECT_NE(svg.find("K\\x1b]0;x\\x07 - specimen system"), std::string::npos);
  EXPECT_NE(svg.find("AF\\x9b6n\\x01\\xc2\\x85"), std::string::npos);
}

TEST(SvgPlot, NotesForOneStepAndNone) {
  SvgPlotInput one;
  one.system = "geographic";
  one.steps = stepsOf({{"NRM", PlotVector{1, 0, 0}}, {"AF5", std::nullopt}});
  EXPECT_EQ(svgPlotNotes(one),
            (std::vector<std::string>{"one step only: no path to draw",
                                      "step 2 AF5: no geographic direction, not plotted"}));
  std::vector<Element> all = parseSvg(renderPlotSvg(one));
  EXPECT_EQ(points(all, "equal-area", 1).size(), 1u);
  SvgPlotInput none;
  none.system = "specimen";
  EXPECT_EQ(svgPlotNotes(none), (std::vector<std::string>{"no step to plot"}));
  parseSvg(renderPlotSvg(none));
}

TEST(SvgPlot, ManyNotesStayBelowTheCaptions) {
  SvgPlotInput in = fixture();
  for (int i = 0; i < 6; ++i) in.steps.add("Z" + std::to_string(i), PlotVector{0, 0, 0});
  std::string svg = renderPlotSvg(in);
  std::vector<Element> all = parseSvg(svg);
  ASSERT_FALSE(all.empty());
  double height = std::stod(all[0].attrs.at("height"));
  auto yOf = [&](const std::string& text) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(svg, m, std::regex("y=\"([0-9.]+)\"[^>]*>" + text))) << text;
    return m.empty() ? 0.0 : std::stod(m[1]);
  };
  double captions = std::max({yOf("A/m; tick"), yOf("lower hemisphere"), yOf("step<")});
  std::size_t n = svgPlotNotes(in).size();
  ASSERT_GE(n, 8u);
  EXPECT_GT(yOf("step 4 AF30"), captions + 10);  // the first note
  EXPECT_LE(yOf("step 11 Z5"), height - 2);      // the last, inside the document
}

}  // namespace
}  // namespace tarvo
