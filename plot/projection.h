// The arithmetic of the demagnetization plots, free of any drawing: Zijderveld projections,
// the equal-area net and the intensity decay. Shared by the SVG files and the terminal view.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvo {

// x north, y east, z down, in A/m.
using PlotVector = std::array<double, 3>;

// Which axis points up on the horizontal projection of a Zijderveld diagram. North up: the
// horizontal projection is (E, N), the vertical one (E, Up). West up: (N, W) and (N, Up).
enum class ZijderveldConvention { NorthUp, WestUp };

// A point on a plot: `h` to the right, `v` upward.
struct PlotPoint {
  double h = 0, v = 0;
};

struct ZijderveldPoints {
  PlotPoint horizontal;  // drawn filled
  PlotPoint vertical;    // drawn open
};

ZijderveldPoints zijderveldPoints(const PlotVector& m, ZijderveldConvention convention);

// The names of the axes' positive and negative ends: {right, left, up, down}, the up and
// down ends naming the horizontal projection's axis then the vertical one ("N/Up").
// With `specimenAxes` the specimen system's x, y, z ("x/-z").
std::array<std::string, 4> zijderveldAxisNames(ZijderveldConvention convention,
                                               bool specimenAxes = false);

// Radius on the unit primitive of an inclination (degrees) in the equal-area projection:
// sqrt(2)·sin((90 − |I|)/2), 1 at the horizontal, 0 at the vertical.
double equalAreaRadius(double incDeg);

// The point of a direction on the unit net, north up and east to the right.
PlotPoint equalAreaPoint(double decDeg, double incDeg);

// Declination in [0, 360) and inclination in [-90, 90] of a vector; nullopt for a zero one.
struct PlotDirection {
  double dec = 0, inc = 0, modulus = 0;
};
std::optional<PlotDirection> plotDirection(const PlotVector& m);

// The vector of a direction and a modulus.
PlotVector vectorOf(double decDeg, double incDeg, double modulus);

// A round step for axis ticks and the axis end it gives: the smallest 1, 2, 2.5 or 5 × 10^n at
// which `ticks` steps cover `extent` (> 0).
struct AxisScale {
  double step = 1;
  double end = 1;  // step × ticks, >= extent
};
AxisScale roundAxisScale(double extent, int ticks);

// M / Mmax for each modulus; all zero when every modulus is zero.
std::vector<double> intensityDecay(const std::vector<double>& moduli);

// One specimen's steps as a plot draws them, in the order measured: each step's vector in
// the system shown (none when it has none there) and its label.
struct PlotSteps {
  std::vector<std::optional<PlotVector>> vectors;
  std::vector<std::string> labels;
  int selected = -1;  // drawn in its own colour on the terminal
  void add(std::string label, std::optional<PlotVector> vector) {
    labels.push_back(std::move(label));
    vectors.push_back(vector);
  }
  std::size_t size() const { return vectors.size(); }
};

}  // namespace tarvo
