// `tarvo view`'s screen of the instrument's history (F4): one control chart at a time,
// drawn in text cells, the flagged values marked.
#pragma once

#include <vector>

#include "console/console.h"
#include "plot/control_chart.h"

namespace tarvo {

// Draws rows 2-24 of `screen`: panel `panel` of `panels` (kept in range), its last values
// from left to right ('o', a flagged one '*'), the limits ('-') and median ('.') the values
// before each one give, and the newest value's figures. `why` is said instead when there
// is no panel.
void drawCalibrationScreen(ScreenModel& screen, const std::vector<ControlChartPanel>& panels,
                           int panel, const std::string& why);

}  // namespace tarvo
