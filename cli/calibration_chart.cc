/*
 * Turns the accepted calibrations and holder corrections of a journal into control charts and
 * writes them as one SVG file. Entries are sorted into seven fixed series, and each series that
 * got a value becomes a panel; a lab's history can be split by instrument first. The command goes
 * from options to journal, settings, history, panels and file, and returns at the first step that
 * fails. The path and the flagged points are printed only after the file has been written.
 */
#include "cli/calibration_chart.h"

#include <cmath>
#include <map>
#include <ostream>

#include "cli/folder_journal.h"
#include "cli/option_refusal.h"
#include "platform/command_line.h"
#include "platform/file_io.h"
#include "text/escape_text.h"

namespace tarvo {
namespace {

// One quantity over time. The two vectors run in parallel, value n taken at time n, and add keeps
// them the same length.
struct Series {
  std::string title;
  std::vector<std::string> at;
  std::vector<double> values;
  void add(const std::string& when, double v) {
    at.push_back(when);
    values.push_back(v);
  }
};

// The modulus of a pair is the root of the sum of its squares; the pairs (1e-3, 0), (0, 2e-3) and
// (0, 0) give 2e-3. Without pairs the result is 0, so the caller leaves such entries out.
double largestPair(const InstrumentEntry& e) {
  double most = 0;
  for (const auto& p : e.pairs) most = std::max(most, std::hypot(p[0], p[1]));
  return most;
}

}  // namespace

bool asksForCalibrationChart(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    // After "--" the words are no longer options, so the search stops there.
    if (a == "--") return false;
    if (a == "--calibrations") return true;
  }
  return false;
}

std::vector<ControlChartPanel> calibrationPanels(const std::vector<InstrumentEntry>& history,
                                                 const QualitySettings& limits) {
  // The indices below rely on this order: 0 and 1 for high speed, 2 and 3 for low speed, 4 to 6
  // for the holders. It is the order of the panels too.
  Series series[] = {{"Gain, high speed", {}, {}},        {"Phase, high speed", {}, {}},
                     {"Gain, low speed", {}, {}},         {"Phase, low speed", {}, {}},
                     {"Holder, automatic (A/m)", {}, {}}, {"Holder, semi-automatic (A/m)", {}, {}},
                     {"Holder, standard (A/m)", {}, {}}};
  for (const InstrumentEntry& e : history) {
    // Only values that went into force make the history a new one is judged by.
    if (!e.accepted) continue;
    if (e.calibration) {
      // Gain goes to base and phase to base + 1, so a low-speed phase lands in series 3. Either
      // may be absent, and then only the other gets a point.
      const int base = e.speed == RotationSpeed::Low ? 2 : 0;
      if (e.gain) series[base].add(e.at, *e.gain);
      if (e.phase) series[base + 1].add(e.at, *e.phase);
    } else if (!e.pairs.empty()) {
      const int which = e.holder == HolderType::Auto ? 4 : e.holder == HolderType::SemiAuto ? 5 : 6;
      series[which].add(e.at, largestPair(e));
    }
  }
  std::vector<ControlChartPanel> out;
  for (const Series& s : series)
    if (!s.values.empty()) out.push_back({s.title, controlChart(s.at, s.values, limits)});
  return out;
}

std::vector<ControlChartPanel> calibrationPanelsByInstrument(
    const std::vector<InstrumentEntry>& history, const QualitySettings& limits) {
  // The map puts the instruments in order of name, while each one's entries keep the order of the
  // history.
  std::map<std::string, std::vector<InstrumentEntry>> of;
  for (const InstrumentEntry& e : history) of[e.instrument].push_back(e);
  std::vector<ControlChartPanel> out;
  for (const auto& [name, own] : of)
    for (ControlChartPanel& p : calibrationPanels(own, limits)) {
      p.title = name + ": " + p.title;
      out.push_back(std::move(p));
    }
  return out;
}

int runCalibrationChart(const std::vector<std::string>& args, const std::string& hostFolder,
                        std::ostream& terminalOut, std::ostream& terminalErr) {
  EscapingStream out(terminalOut), err(terminalErr);
  ParsedOptions parsed =
      parseOptions(args, {{"--calibrations"}, {"-o", true}, {"--output", true}, {"--since", true}});
  // The first error stands: a missing output file is named only when the options themselves were
  // accepted. An option given twice takes its last value.
  std::string output, error = optionRefusal(parsed);
  JournalFilter filter;
  for (const GivenOption& g : parsed.options) {
    if (g.name == "-o" || g.name == "--output") output = g.value;
    if (g.name == "--since") filter.since = g.value;
  }
  if (error.empty() && output.empty()) error = "--calibrations needs -o FILE.svg";
  if (!error.empty()) {
    err << "tarvo plot: " << escapeText(error) << "\n";
    return 2;
  }
  FolderJournal opened =
      openFolderJournal(hostFolder, "tarvo plot", "no journal in this folder", err);
  if (!opened.journal) return 2;
  // A setting that cannot be used brings a notice, not a refusal; the chart is still drawn.
  const QualitySettingsRead settings = readQualitySettings(hostFolder);
  for (const std::string& n : settings.notices) err << n << "\n";
  const std::vector<InstrumentEntry> history = opened.journal->instrumentHistory(filter);
  // Looked at after the query and before the panels, or a journal that failed to read could pass
  // for one with nothing to chart and give status 1.
  if (!opened.journal->readError().empty()) {
    err << "tarvo plot: " << escapeText(opened.journal->readError()) << "\n";
    return 2;
  }
  const std::vector<ControlChartPanel> panels = calibrationPanels(history, settings.settings);
  // Returns before the output is touched, so an earlier chart of that name stays.
  if (panels.empty()) {
    err << "tarvo plot: no accepted calibration or holder correction in the journal\n";
    return 1;
  }
  if (!replaceFileAtomically(output, renderControlChartSvg("Calibrations and holder "
                                                           "corrections",
                                                           panels))) {
    err << "tarvo plot: " << escapeText(output)
        << " cannot be written (is its folder there and writable?)\n";
    return 2;
  }
  out << escapeText(output) << "\n";
  for (const ControlChartPanel& p : panels)
    for (const ChartPoint& c : p.points)
      if (c.flagged)
        out << "flagged: " << p.title << " " << c.at << " " << c.value << " outside "
            << c.limits.low << " to " << c.limits.high << "\n";
  return 0;
}

}  // namespace tarvo
