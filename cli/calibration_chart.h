// `tarvo plot --calibrations -o FILE.svg`: control charts of the journal's accepted
// calibrations (gain and phase of each speed) and holder corrections (the largest pair
// modulus of each holder), with the drift limits of TARVO.QCF.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "plot/control_chart.h"
#include "quality/quality_settings.h"

namespace tarvo {

// The panels of the history, oldest first; a quantity with no value gets no panel.
std::vector<ControlChartPanel> calibrationPanels(const std::vector<InstrumentEntry>& history,
                                                 const QualitySettings& limits);

// A lab's history, each instrument's panels after another's, its name before each title:
// an instrument is judged by its own history only.
std::vector<ControlChartPanel> calibrationPanelsByInstrument(
    const std::vector<InstrumentEntry>& history, const QualitySettings& limits);

// `args` are the words after "plot", --calibrations among them. The file's path and each
// flagged point on `out`, messages on `err`. 0 written; 1 nothing in the journal to chart;
// 2 bad usage, no journal or the file not written.
int runCalibrationChart(const std::vector<std::string>& args, const std::string& hostFolder,
                        std::ostream& out, std::ostream& err);

bool asksForCalibrationChart(const std::vector<std::string>& args);

}  // namespace tarvo
