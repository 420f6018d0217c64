/*
 * Draws one control chart of the instrument's history into a screen model: a first pass over the
 * newest points finds the value range, a second puts the points and their limits on the rows that
 * range gives. The panels come ready computed, so the code here scales, draws and counts. It keeps
 * no state between calls, and a panel index out of range is clamped.
 */
#include "cli/view_calibrations.h"

#include <algorithm>
#include <cmath>

#include "text/number_text.h"

namespace tarvo {
namespace {

constexpr int kTop = 4, kRows = 16;  // the chart's rows, the highest value on kTop
constexpr int kAxisColumns = 11;     // the value labels left of the chart
// One column a point, starting right of the axis: on 80 columns that is 68 points, in columns 12
// to 79.
constexpr int kPoints = kScreenColumns - kAxisColumns - 1;
constexpr std::uint8_t kText = kNormal, kBright = kBrightWhite, kMark = kYellow, kFlag = kLightRed;

void put(ScreenModel& s, int row, int column, const std::string& text, std::uint8_t colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    if (c > kScreenColumns) return;
    s.at(row, c) = Cell{static_cast<std::uint8_t>(text[i]), colour};
  }
}

}  // namespace

void drawCalibrationScreen(ScreenModel& s, const std::vector<ControlChartPanel>& panels, int panel,
                           const std::string& why) {
  if (panels.empty()) {
    put(s, 9, 3, why, kText);
    return;
  }
  const ControlChartPanel& p = panels[std::clamp(panel, 0, static_cast<int>(panels.size()) - 1)];
  put(s, 2, 1,
      p.title + "  (" + std::to_string(std::clamp(panel, 0, int(panels.size()) - 1) + 1) + "/" +
          std::to_string(panels.size()) + ")",
      kMark);
  // With more points than columns the oldest are left out: 100 points begin at index 32.
  const std::size_t first = p.points.size() > kPoints ? p.points.size() - kPoints : 0;
  double lo = INFINITY, hi = -INFINITY;
  for (std::size_t i = first; i < p.points.size(); ++i) {
    const ChartPoint& c = p.points[i];
    lo = std::min(lo, c.value);
    hi = std::max(hi, c.value);
    if (c.limits.known) {
      lo = std::min(lo, c.limits.low);
      hi = std::max(hi, c.limits.high);
    }
  }
  // Equal values give no range to divide by, so it is widened by 1 % of the value each way: 6.90
  // alone, without limits, gives 6.831 to 6.969. The 1e-9 covers a value of zero.
  if (!(hi > lo)) {
    const double pad = std::max(1e-9, std::fabs(lo) * 0.01);
    lo -= pad;
    hi += pad;
  }
  const auto rowOf = [&](double v) {
    // hi lands on row 4 and lo on row 19. The median takes no part in the range, so it has to lie
    // between the limits to stay on the chart.
    return kTop + static_cast<int>(std::lround((hi - v) / (hi - lo) * (kRows - 1)));
  };
  put(s, kTop, 1, generalText(hi, 5), kText);
  put(s, kTop + kRows - 1, 1, generalText(lo, 5), kText);
  for (int r = kTop; r < kTop + kRows; ++r) s.at(r, kAxisColumns) = Cell{0xB3, kText};
  int flagged = 0;
  for (std::size_t i = first; i < p.points.size(); ++i) {
    const ChartPoint& c = p.points[i];
    const int col = kAxisColumns + 1 + static_cast<int>(i - first);
    if (c.limits.known) {
      s.at(rowOf(c.limits.high), col) = Cell{'-', kMark};
      s.at(rowOf(c.limits.low), col) = Cell{'-', kMark};
      s.at(rowOf(c.limits.median), col) = Cell{'.', kText};
    }
    // Drawn last, so that a value sharing its cell with a limit or the median is the one seen.
    s.at(rowOf(c.value), col) =
        Cell{static_cast<std::uint8_t>(c.flagged ? '*' : 'o'), c.flagged ? kFlag : kBright};
    flagged += c.flagged;
  }
  put(s, kTop + kRows, kAxisColumns + 1, p.points[first].at.substr(0, 10), kText);
  const std::string lastAt = p.points.back().at.substr(0, 10);
  put(s, kTop + kRows, kScreenColumns + 1 - static_cast<int>(lastAt.size()), lastAt, kText);
  const ChartPoint& last = p.points.back();
  std::string line = "Last " + last.at + "  " + generalText(last.value, 5);
  if (last.limits.known)
    line += "  limits " + generalText(last.limits.low, 5) + " to " +
            generalText(last.limits.high, 5) + (last.flagged ? "  OUTSIDE" : "");
  else
    line += "  no limits: " + std::to_string(last.limits.count) + " earlier values";
  put(s, 22, 1, line, kBright);
  put(s, 23, 1,
      std::to_string(p.points.size()) + " values, " + std::to_string(flagged) +
          " outside their limits ('*'); '-' limits, '.' median",
      kText);
}

}  // namespace tarvo
