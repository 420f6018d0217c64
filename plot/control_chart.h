// Control charts of the instrument's constants over time as one SVG document: each value
// with the limits the values before it give (quality/drift.h), the flagged ones marked.
#pragma once

#include <string>
#include <vector>

#include "quality/drift.h"

namespace tarvo {

struct ControlChartPanel {
  std::string title;  // "Gain, high speed"
  std::vector<ChartPoint> points;
};

inline constexpr double kChartWidth = 900, kChartPanelHeight = 220;

// One panel below the other, points evenly spaced in time order. Every point is a circle
// with data-panel (from 0), data-point (from 1) and data-flagged "yes" or "no", and a
// <title> with its time and value; the limits and the median are polylines.
std::string renderControlChartSvg(const std::string& title,
                                  const std::vector<ControlChartPanel>& panels);

}  // namespace tarvo
