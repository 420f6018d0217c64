/*
 * Shows saved demagnetization steps on a text screen and lets the operator browse them, fit
 * components and keep the fits in the folder's journal. prepareView fills a ViewSession from data
 * files, a lab database or the journal; runView then loops: viewScreen turns the state into cells,
 * paint prints them, and viewKey changes the state for each key. Saving is only requested by
 * viewKey and done by saveViewFit, since drawing and key handling work on the ViewState alone.
 * While following, followJournal looks for new steps about once a second. Specimens are addressed
 * by their index in the whole list, of which the state may hold just a page, so access goes
 * through specimenAt, which can return null.
 */
#include "cli/view_command.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "analysis/demag_series.h"
#include "cli/calibration_chart.h"
#include "cli/fit_command.h"
#include "cli/folder_journal.h"
#include "cli/journal_quality.h"
#include "cli/lab_source.h"
#include "cli/view_calibrations.h"
#include "instrument/specimen_name.h"
#include "instrument/treatment_step.h"
#include "output/record_steps.h"
#include "platform/file_io.h"
#include "plot/decay_axis.h"
#include "plot/svg_plot.h"
#include "plot/terminal_plots.h"
#include "text/escape_text.h"
#include "text/number_text.h"

namespace tarvo {

namespace {

// Where things stand on the 80 x 25 screen (rows and columns from 1).
constexpr int kListTop = 3, kListRows = 14;
constexpr int kFitRow = 17;  // the fit panel under the list: a heading and five lines
// The list fills columns 1 to 29, the dividing line is column 30, and the plots begin at 31.
constexpr int kListWidth = 29;
// Both upper plots take rows 3 to 15, the Zijderveld diagram columns 31 to 53 and the net 56 to
// 80. Row 16 stays free for their scales, and the decay plot follows on rows 17 to 22.
constexpr int kPlotTop = 3, kPlotRows = 13;
constexpr int kZijColumn = 31, kZijColumns = 23;
constexpr int kNetColumn = 56, kNetColumns = 25;
constexpr int kDecayTop = 17, kDecayRows = 6;  // the last row holds the labels
constexpr int kDecayColumn = 31, kDecayColumns = 50;
constexpr int kTableRow = 23, kNoteRow = 24, kHelpRow = 25;

constexpr std::uint8_t kTitleColour = 15, kHeadColour = 14, kTextColour = 7, kChosenColour = 15;
constexpr std::uint8_t kHelpColour = 11;

// Typed letters find a name; a pause this long starts a new search.
constexpr double kSearchPause = 2.0;
// --follow looks at the journal's data version this often: one cheap check a second.
constexpr double kFollowPeriod = 1.0;

// The key texts of Console::readKey: 0 and the PC scan code.
const std::string kUp("\0H", 2), kDown("\0P", 2), kLeft("\0K", 2), kRight("\0M", 2),
    kPageUp("\0I", 2), kPageDown("\0Q", 2), kHome("\0G", 2), kEnd("\0O", 2), kF2("\0<", 2),
    kF3("\0=", 2), kF4("\0>", 2), kF5("\0?", 2), kF6("\0@", 2), kF7("\0A", 2), kF8("\0B", 2),
    kF9("\0C", 2), kF10("\0D", 2);

constexpr const char* kDeg = "\xF8";  // the degree sign of the PC's code page

// Writes one byte a cell, as characters of the PC's code page, and cuts the text at `width` or at
// the right edge, whichever comes first. The row is not checked here, so callers must pass one on
// the screen.
void put(ScreenModel& s, int row, int column, std::string_view text, std::uint8_t colour,
         int width = kScreenColumns) {
  for (std::size_t i = 0; i < text.size() && static_cast<int>(i) < width; ++i) {
    int c = column + static_cast<int>(i);
    if (c > kScreenColumns) return;
    s.at(row, c) = Cell{static_cast<std::uint8_t>(text[i]), colour};
  }
}

// Pads or cuts to exactly `width`, which keeps the columns after it in line.
std::string fixed(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// Pads but never cuts: a number too long for its column is shown whole and pushes the rest of the
// line right.
std::string rightAligned(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// Takes the vector in specimen coordinates, so the list's M stays the same when F2 changes the
// system. A step without that vector gives no value, which the list shows as a dash.
std::optional<double> modulusOf(const SavedStep& s) {
  std::optional<PlotVector> specimen = stepVectors(s)[0];
  if (!specimen) return std::nullopt;
  const PlotVector& v = *specimen;
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A step without a note is named by its place counted from 1, so index 2 becomes "step 3".
// stepVectors is indexed with the number of the PlotSystem, so the order of that enum and of the
// vectors must agree.
SvgPlotInput notesInput(const SpecimenSteps& sp, PlotSystem system) {
  SvgPlotInput in;
  in.system = systemName(system);
  for (std::size_t i = 0; i < sp.steps.size(); ++i)
    in.steps.add(sp.steps[i].note.empty() ? "step " + std::to_string(i + 1) : sp.steps[i].note,
                 stepVectors(sp.steps[i])[static_cast<int>(system)]);
  return in;
}

// Fills the list's rows from listTop on and stops at the first index for which no specimen is
// held, the end of the list or of the page. The text before the modulus takes 21 cells (10, 2 and
// 6 with their spaces), which leaves 7 of the 28 for the modulus; the dash for a missing one is
// padded to those 7.
void drawList(ScreenModel& s, const ViewState& st) {
  put(s, 2, 1, " Specimen    N Last   M A/m", kHeadColour);
  for (int k = 0; k < kListRows; ++k) {
    int i = st.listTop + k;
    const SpecimenSteps* at = specimenAt(st, i);
    if (!at || at->steps.empty()) break;
    const SpecimenSteps& sp = *at;
    const SavedStep& last = sp.steps.back();
    std::optional<double> m = modulusOf(last);
    std::string line = fixed(sp.name, 10) + " " + rightAligned(std::to_string(sp.steps.size()), 2) +
                       " " + fixed(last.note, 6) + " " + (m ? shortScientific(*m) : "   -   ");
    bool chosen = i == st.chosen;
    // The marker, not only the colour, shows the choice on a monochrome terminal.
    put(s, kListTop + k, 1, chosen ? "\x10" : " ", kChosenColour);
    put(s, kListTop + k, 2, line, chosen ? kChosenColour : kTextColour, kListWidth - 1);
  }
}

// Adds an entry for each saved step, also for one without a vector in this system. Positions in
// the result are therefore the positions in sp.steps, which the selected step, the fits and the
// proposal all rely on.
PlotSteps plotSteps(const SpecimenSteps& sp, PlotSystem system) {
  PlotSteps steps;
  for (const SavedStep& step : sp.steps)
    steps.add(step.note, stepVectors(step)[static_cast<int>(system)]);
  return steps;
}

// The fit drawn over the plots: the one being chosen, else, while following, the proposal.
std::optional<SvgFit> drawnFit(const ViewState& st) {
  // A complete choice takes precedence even when no fit can be made from it: then nothing is
  // drawn, rather than a proposal the operator might take for the chosen run.
  if (st.fitFirst >= 0 && st.fitLast >= 0) return chosenFit(st);
  if (!st.follow) return std::nullopt;
  StopVerdict v = viewVerdict(st);
  if (!v.proposal) return std::nullopt;
  std::string why;
  // Not null here: viewVerdict gives a proposal only after it has found the chosen specimen.
  const SpecimenSteps& sp = *specimenAt(st, st.chosen);
  return svgFitOf(plotSteps(sp, st.system), static_cast<std::size_t>(v.proposal->first),
                  sp.steps.size() - 1, FitKind::Line, why);
}

// Draws the three plots of the chosen specimen, each on its own canvas that is copied to the
// screen once the steps and the fit are on it.
void drawPlots(ScreenModel& s, const ViewState& st, const SpecimenSteps& sp) {
  PlotSteps steps = plotSteps(sp, st.system);
  steps.selected = st.step;
  std::optional<SvgFit> fit = drawnFit(st);
  bool north = st.convention == ZijderveldConvention::NorthUp;
  put(s, 2, kZijColumn, north ? "Zijd. N up \xFE hor o ver" : "Zijd. W up \xFE hor o ver",
      kHeadColour);
  put(s, 2, kNetColumn, "Equal area \xFE down o up", kHeadColour);

  CellCanvas zij(kZijColumns, kPlotRows);
  // Drawing the steps settles the axis scale. The fit's segment is drawn with that same scale and
  // so has to come after, or it would not lie along its points.
  AxisScale scale = drawZijderveldCells(zij, steps, st.convention);
  // A plane has no line to show among the vector's components; it appears on the net alone.
  if (fit && fit->kind != FitKind::Plane) {
    auto [from, to] = fitSegment(*fit, steps);
    drawZijderveldFitCells(zij, from, to, st.convention, scale);
  }
  zij.drawInto(s, kPlotTop, kZijColumn);
  CellCanvas net(kNetColumns, kPlotRows);
  drawEqualAreaCells(net, steps);
  if (fit) drawEqualAreaFitCells(net, fit->kind == FitKind::Plane, fit->axis);
  net.drawInto(s, kPlotTop, kNetColumn);

  // The largest modulus among the steps that have a direction. Steps without a vector and zero
  // vectors are passed over, so it stays 0 when nothing can be plotted.
  double mmax = 0;
  for (const auto& v : steps.vectors)
    if (v)
      if (std::optional<PlotDirection> d = plotDirection(*v)) mmax = std::max(mmax, d->modulus);
  put(s, 16, kZijColumn, "tick " + shortScientific(scale.step) + " A/m", kTextColour);
  put(s, 16, kNetColumn, "M/Mmax, Mmax " + shortScientific(mmax) + " A/m", kTextColour);
  CellCanvas decay(kDecayColumns, kDecayRows);
  drawDecayCells(decay, steps, treatmentAxisOf(sp.steps));
  decay.drawInto(s, kDecayTop, kDecayColumn);
}

// The line of figures for the step shown. st.step must be a valid index into sp.steps; choose
// clamps it after every change of specimen or reload, and the Left and Right keys stop at the
// ends.
void drawTable(ScreenModel& s, const ViewState& st, const SpecimenSteps& sp) {
  const SavedStep& step = sp.steps[st.step];
  std::string line = "Step " + std::to_string(st.step + 1) + "/" + std::to_string(sp.steps.size()) +
                     " " + (step.note.empty() ? "(no note)" : step.note);
  const TreatmentStep& t = step.treatment;
  std::string treatment = describeTreatment(t, step.note);
  // The treatment is added only where it says more than the note itself, so the same text is not
  // printed twice.
  if (t.kind != Treatment::Unknown && treatment != step.note) line += " (" + treatment + ")";
  const std::optional<PlotVector> v = stepVectors(step)[static_cast<int>(st.system)];
  // The order of these cases matters: unreadable text is reported first because it may be why a
  // vector is missing, and the direction is computed only once a vector is known to exist.
  if (std::string problem = unreadableText(step); !problem.empty()) {
    line += "  unreadable: " + problem;
  } else if (!v) {
    line += std::string("  no ") + systemName(st.system) + " direction";
  } else if (std::optional<PlotDirection> d = plotDirection(*v)) {
    line += "  D " + fixedText(d->dec, 1) + kDeg + "  I " + fixedText(d->inc, 1) + kDeg + "  M " +
            scientificText(d->modulus, 3) + " A/m";
  } else {
    line += "  zero vector, not plotted";
  }
  // The weak notes come from the journal's checks, keyed by its specimen id. For steps from data
  // files or a lab the map stays empty and nothing is added.
  if (auto weak = st.weakNotes.find(step.journalSpecimen); weak != st.weakNotes.end())
    line += "  " + weak->second;
  put(s, kTableRow, 1, line, kBrightWhite);
}

// Names a run by the notes of its ends, with "step N" for an empty note. Callers that want one
// name pass the same index twice, or any second one, and cut the text at "..".
std::string runText(const SpecimenSteps& sp, int first, int last) {
  auto note = [&](int i) {
    const std::string& n = sp.steps[static_cast<std::size_t>(i)].note;
    return n.empty() ? "step " + std::to_string(i + 1) : n;
  };
  return note(first) + ".." + note(last);
}

std::string figures(double dec, double inc) {
  return "D " + fixedText(dec, 1) + kDeg + " I " + fixedText(inc, 1) + kDeg;
}

// Under the list: the fit being chosen with its figures, and while following the proposal
// with F9 to accept it; else the specimen's kept interpretation.
void drawFitPanel(ScreenModel& s, const ViewState& st, const SpecimenSteps& sp) {
  const int w = kListWidth - 1;
  put(s, kFitRow, 1, std::string(kListWidth, '\xC4'), kTextColour);
  put(s, kFitRow, 2, std::string(" Fit (") + fitKindName(st.fitKind) + ") ", kHeadColour);
  // Either branch below adds exactly three lines, so that the proposal or the kept fit always
  // starts on the fourth. Five lines fit under the heading, on rows 18 to 22, which leaves two for
  // that last part.
  std::vector<std::string> lines;
  if (st.fitFirst < 0 || st.fitLast < 0) {
    lines.push_back(st.fitFirst < 0 ? "F5 first step, F6 last" : "F6: the run's last step");
    std::string from = runText(sp, std::max(st.fitFirst, 0), 0);
    lines.push_back(st.fitFirst >= 0 ? "from " + from.substr(0, from.find("..")) : "");
    lines.push_back("");
  } else {
    std::string why;
    // Computed afresh at each drawing, so the figures follow a change of system, kind or step at
    // once.
    std::optional<SvgFit> f = chosenFit(st, &why);
    lines.push_back(runText(sp, st.fitFirst, st.fitLast) + " n " +
                    std::to_string(st.fitLast - st.fitFirst + 1) + "  F8 save");
    if (f) {
      lines.push_back((f->kind == FitKind::Plane ? "pole " : "") + figures(f->dec, f->inc));
      lines.push_back("MAD " + fixedText(f->mad, 1) + kDeg +
                      (f->dang ? std::string(" DANG ") + fixedText(*f->dang, 1) + kDeg : ""));
    } else {
      // The panel is 28 cells wide and "no fit: " takes 8 of them, so 20 characters of the reason
      // fit here; the next line goes on from the 21st.
      lines.push_back("no fit: " + why);
      lines.push_back(why.size() > 20 ? why.substr(20) : "");
    }
  }
  if (st.follow) {
    StopVerdict v = viewVerdict(st);
    if (v.proposal) {
      const Fit& f = v.proposal->fit;
      // A proposal gives only its first step, since it always runs to the specimen's last one.
      lines.push_back("Proposed " +
                      runText(sp, v.proposal->first, static_cast<int>(sp.steps.size()) - 1) +
                      " F9 take");
      lines.push_back(figures(f.direction.dec, f.direction.inc) + " MAD " + fixedText(f.mad, 1) +
                      kDeg);
    } else {
      lines.push_back("Proposed: none yet");
      // The last steps' line as it stands (why it is no proposal yet), so the operator sees
      // it straighten from Save to Save.
      const PlotSteps steps = plotSteps(sp, st.system);
      // With fewer steps than the proposal needs, the start is 0 instead of a subtraction that
      // would wrap round. With 7 steps and a minimum of 3, steps 5 to 7 are fitted; if one of them
      // has no vector the count falls short and the line is left out.
      const std::size_t fewest = static_cast<std::size_t>(ProposalLimits{}.fewestSteps);
      std::vector<Vec3> last;
      for (std::size_t k = steps.size() >= fewest ? steps.size() - fewest : 0; k < steps.size();
           ++k)
        if (steps.vectors[k]) last.push_back(*steps.vectors[k]);
      if (last.size() == fewest)
        if (Fit f = fitSteps(last, FitKind::Line); f.ok())
          lines.push_back("last " + std::to_string(fewest) + ": MAD " + fixedText(f.mad, 1) + kDeg +
                          " DANG " + fixedText(f.dang.value_or(0), 1) + kDeg);
    }
  } else {
    // The list may hold several fits of this specimen in this system, but after the three lines
    // above there is room for two more, so the first match is the one seen. The two system enums
    // are compared by number and must keep the same order.
    for (const Interpretation& i : st.interpretations)
      if (sameSpecimenName(i.specimen, sp.name) &&
          static_cast<int>(i.system) == static_cast<int>(st.system)) {
        lines.push_back(std::string("Kept ") + fitKindName(i.kind) + " " + i.firstNote + ".." +
                        i.lastNote);
        lines.push_back(figures(i.dec, i.inc) + " MAD " + fixedText(i.mad, 1) + kDeg);
      }
  }
  for (std::size_t k = 0; k < lines.size() && k < 5; ++k)
    put(s, kFitRow + 1 + static_cast<int>(k), 2, lines[k], kTextColour, w);
}

// Works the site out from the specimen's name and the data file of its first step, so the specimen
// must have at least one step.
std::string siteOfSpecimen(const SpecimenSteps& sp) {
  MagicNaming naming;
  return siteOf(sampleOf(sp.name, naming), sp.steps.front().dataFile, naming);
}

// The chosen specimen's site: each specimen's kept fit in the system shown, their mean with
// its a95, and the site on an equal-area net.
ScreenModel siteScreen(const ViewState& st) {
  ScreenModel s;
  const SpecimenSteps& sp = *specimenAt(st, st.chosen);
  const std::string site = siteOfSpecimen(sp);
  MagicNaming naming;
  std::vector<Interpretation> members;
  // A kept fit belongs here when the same naming rules lead from its own specimen and data file to
  // this site. Fits in another system are left out, because directions from different systems
  // cannot be averaged.
  for (const Interpretation& i : st.interpretations)
    if (static_cast<int>(i.system) == static_cast<int>(st.system) &&
        sameSpecimenName(siteOf(sampleOf(i.specimen, naming), i.dataFile, naming), site))
      members.push_back(i);
  put(s, 1, 1, "TARVO view - site " + site, kTitleColour, 54);
  put(s, 1, 56, std::string("System: ") + systemName(st.system), kTitleColour);
  put(s, 2, 1,
      std::string(" Specimen   Kind     Steps        D") + kDeg + "     I" + kDeg + "   MAD" + kDeg,
      kHeadColour);
  put(s, 2, kNetColumn, "Equal area \xFE down o up", kHeadColour);
  PlotSteps dirs;
  int row = 3;
  for (const Interpretation& i : members) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%6.1f %6.1f %5.1f", i.dec, i.inc, i.mad);
    // Eighteen fits fit on rows 3 to 20. Those beyond are not listed but still count on the net
    // and in the mean, so N can be larger than the number of lines shown.
    if (row <= 20)
      put(s, row++, 2,
          fixed(i.specimen, 10) + " " + fixed(fitKindName(i.kind), 8) + " " +
              fixed(i.firstNote + ".." + i.lastNote, 11) + buf,
          kTextColour, 53);
    // For a plane, dec and inc are those of its pole. Plotted as a point it would look like a
    // direction, so planes are drawn below as great circles.
    if (i.kind != FitKind::Plane) dirs.add(i.specimen, vectorOf(i.dec, i.inc, 1));
  }
  if (members.empty()) put(s, 3, 2, "No kept fit at this site in this system.", kTextColour);
  CellCanvas net(kNetColumns, kPlotRows);
  drawEqualAreaCells(net, dirs);
  for (const Interpretation& i : members)
    if (i.kind == FitKind::Plane) drawEqualAreaFitCells(net, true, vectorOf(i.dec, i.inc, 1));
  // Lines and planes go into the mean together. It is drawn last, so its mark is not covered by a
  // specimen's.
  SiteMean m = meanOfInterpretations(members);
  if (m.ok()) drawEqualAreaFitCells(net, false, m.axis);
  net.drawInto(s, kPlotTop, kNetColumn);
  std::string mean = m.ok() ? "Site mean " + figures(m.direction.dec, m.direction.inc) + "  a95 " +
                                  (m.alpha95 ? fixedText(*m.alpha95, 1) + kDeg : std::string("-")) +
                                  "  k " + (m.k ? fixedText(*m.k, 1) : std::string("-")) + "  N " +
                                  std::to_string(m.n) + " (" + std::to_string(m.lines) +
                                  " lines, " + std::to_string(m.planes) + " planes)"
                            : "No site mean: " + m.why;
  put(s, 22, 1, mean, kBrightWhite);
  put(s, 23, 1, "* on the net: the mean", kTextColour);
  if (!st.status.empty()) put(s, kNoteRow, 1, st.status, kYellow);
  put(s, kHelpRow, 1, "F2 system  F10 or Esc back to the specimen", kHelpColour, 79);
  return s;
}

}  // namespace

// With a page function, st.specimens holds only part of the list and the journal's count is the
// true one; otherwise everything is held.
int specimenCount(const ViewState& st) {
  return st.page ? st.total : static_cast<int>(st.specimens.size());
}

// Turns an index in the whole list into a place in the held page: with first = 14, index 20 is the
// seventh specimen held. Anything outside the page, and the -1 that stands for no choice, gives
// null. The pointer lasts only until the page is read again.
const SpecimenSteps* specimenAt(const ViewState& st, int i) {
  int k = i - st.first;
  if (k < 0 || k >= static_cast<int>(st.specimens.size())) return nullptr;
  return &st.specimens[static_cast<std::size_t>(k)];
}

// Without a specimen or a complete run this returns early and leaves `why` untouched, so a
// caller's own message stands. Once a fit has been tried, `why` is overwritten with the outcome.
std::optional<SvgFit> chosenFit(const ViewState& st, std::string* why) {
  const SpecimenSteps* sp = specimenAt(st, st.chosen);
  if (!sp || st.fitFirst < 0 || st.fitLast < 0) return std::nullopt;
  std::string reason;
  std::optional<SvgFit> f =
      svgFitOf(plotSteps(*sp, st.system), static_cast<std::size_t>(st.fitFirst),
               static_cast<std::size_t>(st.fitLast), st.fitKind, reason);
  if (why) *why = reason;
  return f;
}

// Judges the chosen specimen in the system shown. One step without a vector there is enough for no
// proposal: leaving it out would shift the later positions, and the proposal's first step is used
// as an index into the specimen's steps.
StopVerdict viewVerdict(const ViewState& st) {
  StopVerdict none;
  const SpecimenSteps* sp = specimenAt(st, st.chosen);
  if (!sp) return none;
  std::vector<Vec3> vectors;
  for (const std::optional<PlotVector>& v : plotSteps(*sp, st.system).vectors) {
    if (!v) {
      none.text = std::string("No proposal: a step has no ") + systemName(st.system) + " vector";
      return none;
    }
    vectors.push_back(*v);
  }
  return stopVerdict(vectors);
}

// Builds the whole screen anew from the state and changes nothing in it. The site screen comes
// before the calibrations, and those before the specimen; a site screen without a chosen specimen
// falls through to the others.
ScreenModel viewScreen(const ViewState& st) {
  if (st.siteScreen && specimenAt(st, st.chosen)) return siteScreen(st);
  ScreenModel s;
  std::string title = "TARVO view - " + st.source + (st.follow ? " - following" : "");
  put(s, 1, 1, title, kTitleColour, 54);
  put(s, 1, 56, std::string("System: ") + systemName(st.system), kTitleColour);
  if (st.calibrationScreen) {
    drawCalibrationScreen(s, st.calibrations, st.calibrationPanel, st.noCalibrations);
    put(s, kHelpRow, 1, "\x18\x19 quantity  F4 the plots  Q end", kHelpColour, 79);
    return s;
  }
  drawList(s, st);
  for (int r = 2; r <= 22; ++r) s.at(r, kListWidth + 1) = Cell{0xB3, kTextColour};
  std::string note;
  const SpecimenSteps* chosen = specimenAt(st, st.chosen);
  // An empty journal that is being followed gets here, as does an index outside the page. The
  // plots, the table and the fit panel all need at least one step.
  if (!chosen || chosen->steps.empty()) {
    put(s, 9, kZijColumn + 2,
        st.follow ? "No saved step yet: waiting for one." : "No step to show.", kTextColour);
  } else {
    const SpecimenSteps& sp = *chosen;
    drawPlots(s, st, sp);
    drawTable(s, st, sp);
    drawFitPanel(s, st, sp);
    // The plots' own notes are joined with "; ". While following, the verdict goes before them, so
    // that it is not the part cut off at the screen's edge.
    std::vector<std::string> notes = svgPlotNotes(notesInput(sp, st.system));
    for (const std::string& n : notes) note += (note.empty() ? "" : "; ") + n;
    // While measuring, whether the specimen needs a further step.
    if (st.follow) note = viewVerdict(st).text + (note.empty() ? "" : "; " + note);
  }
  // A running search replaces the notes, and the status of the last action goes in front of
  // whatever is there.
  if (!st.search.empty()) note = "Find: " + st.search;
  if (!st.status.empty()) note = st.status + (note.empty() ? "" : "; " + note);
  put(s, kNoteRow, 1, note, kYellow);
  put(s, kHelpRow, 1,
      "\x18\x19\x1B\x1A F2 sys F3 up F4 cal. F5 first F6 last F7 kind F8 save F9 take F10 site "
      "Q",
      kHelpColour, 79);
  return s;
}

namespace {

// Geographic when every step of the chosen specimen has a geographic vector (it was
// oriented), else the specimen system; the operator's choice of system stands.
void openingSystem(ViewState& st) {
  // Leaves a system the operator set with F2 on the specimen screen alone. A single step without a
  // geographic vector is enough for the specimen system, as the plots would otherwise have gaps.
  const SpecimenSteps* sp = specimenAt(st, st.chosen);
  if (st.systemChosen || !sp) return;
  bool oriented = true;
  for (const SavedStep& step : sp->steps)
    if (!stepVectors(step)[static_cast<int>(PlotSystem::Geographic)]) oriented = false;
  st.system = oriented ? PlotSystem::Geographic : PlotSystem::Specimen;
}

// With the journal's list read a page at a time: the page around the rows on screen, read
// again when they leave it or when `reload`.
void fillPage(ViewState& st, bool reload) {
  // Reads 42 specimens, one screenful above the rows shown, those rows and one below. With listTop
  // at 20 the page begins at 6 and lasts while listTop stays between 6 and 34, so single steps
  // through the list seldom read the journal.
  if (!st.page) return;
  int n = specimenCount(st);
  int end = std::min(n, st.listTop + kListRows);
  bool held = st.listTop >= st.first && end <= st.first + static_cast<int>(st.specimens.size());
  if (held && !reload) return;
  st.first = std::max(0, st.listTop - kListRows);
  st.specimens = st.page(st.first, 3 * kListRows);
}

// Moves the choice to `index`, clamped to the list, and keeps the scrolling, the page, the step
// and the fit in agreement with it. Callers set st.chosen to -1 beforehand to have the specimen
// treated as a new one. With an empty list nothing changes.
void choose(ViewState& st, int index, bool reload = false) {
  int n = specimenCount(st);
  if (n == 0) return;
  int i = std::clamp(index, 0, n - 1);
  bool other = i != st.chosen;
  // The run is kept as step positions of one specimen and means nothing for another, so a change
  // of specimen drops it.
  if (other) st.fitFirst = st.fitLast = -1;
  st.chosen = i;
  // Scrolls just far enough to show the choice: from listTop 0, choosing index 14 moves the list
  // to 1.
  if (st.chosen < st.listTop) st.listTop = st.chosen;
  if (st.chosen >= st.listTop + kListRows) st.listTop = st.chosen - kListRows + 1;
  // Has to follow the scrolling, which decides the page, and come before specimenAt, which looks
  // the choice up in it.
  fillPage(st, reload);
  const SpecimenSteps* sp = specimenAt(st, i);
  int last = sp ? static_cast<int>(sp->steps.size()) - 1 : 0;
  // A newly chosen specimen opens at its last step. The same one keeps its step, clamped in case a
  // reload brought a different number of steps.
  if (other) st.step = last;
  st.step = std::clamp(st.step, 0, std::max(0, last));
}

}  // namespace

// Applies one key to the state and returns false when the view is to end. It touches neither
// console nor journal: saving is left as a request for the caller. `now` is in seconds and serves
// only the pause between typed letters.
bool viewKey(ViewState& st, const std::string& key, double now) {
  bool letter = key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]));
  // Done before any key is acted on, because whether Q ends the view depends on the search being
  // empty.
  if (!letter || now - st.searchAt > kSearchPause) st.search.clear();
  // Comes before the tests for the end, so that Esc and Q on the site screen lead back to the
  // specimen.
  if (st.siteScreen) {
    // The site screen has its own few keys; the others go back to the specimen.
    if (key == kF2)
      st.system = static_cast<PlotSystem>((static_cast<int>(st.system) + 1) % 3);
    else
      st.siteScreen = false;
    return true;
  }
  if (key == "\x1b") return false;
  if (key.size() == 1 && key[0] == 3) return false;  // Ctrl-C, a key in raw mode
  // While a search is running Q is a letter of the name; after the pause, or after any key that is
  // no letter or digit, it ends the view again.
  if ((key == "q" || key == "Q") && st.search.empty()) return false;
  if (key == kF4) {
    st.calibrationScreen = !st.calibrationScreen;
    return true;
  }
  // Takes all remaining keys on the chart screen, so that the specimen, step and fit hidden behind
  // it cannot change unseen.
  if (st.calibrationScreen) {
    const int panels = static_cast<int>(st.calibrations.size());
    if (key == kUp) st.calibrationPanel = std::max(0, st.calibrationPanel - 1);
    if (key == kDown)
      st.calibrationPanel = std::max(0, std::min(panels - 1, st.calibrationPanel + 1));
    return true;
  }
  int n = specimenCount(st);
  // Points into the held page. choose may read that page again, so this pointer must not be used
  // after a call to it.
  const SpecimenSteps* chosen = specimenAt(st, st.chosen);
  if (key == kUp)
    choose(st, st.chosen - 1);
  else if (key == kDown)
    choose(st, st.chosen + 1);
  else if (key == kPageUp)
    choose(st, st.chosen - kListRows);
  else if (key == kPageDown)
    choose(st, st.chosen + kListRows);
  else if (key == kHome)
    choose(st, 0);
  else if (key == kEnd)
    choose(st, n - 1);
  else if (key == kLeft && n > 0)
    st.step = std::max(0, st.step - 1);
  else if (key == kRight && chosen)
    st.step = std::min(static_cast<int>(chosen->steps.size()) - 1, st.step + 1);
  else if (key == kF2) {
    st.system = static_cast<PlotSystem>((static_cast<int>(st.system) + 1) % 3);
    st.systemChosen = true;
  } else if (key == kF5 && n > 0) {
    st.fitFirst = st.step;
    // A last step before the new first no longer makes a run, so it is dropped and has to be
    // chosen again.
    if (st.fitLast < st.fitFirst) st.fitLast = -1;
  } else if (key == kF6 && n > 0) {
    // A last step before the first makes it the first, the old first the last.
    if (st.fitFirst < 0 || st.step < st.fitFirst) {
      st.fitLast = st.fitFirst >= 0 ? st.fitFirst : st.step;
      st.fitFirst = st.step;
    } else {
      st.fitLast = st.step;
    }
  } else if (key == kF7) {
    st.fitKind = static_cast<FitKind>((static_cast<int>(st.fitKind) + 1) % 4);
  } else if (key == kF8 && n > 0) {
    // Only noted here; runView carries it out straight after this key, before the next one can
    // change the choice.
    st.request = ViewState::Request::SaveFit;
  } else if (key == kF10 && n > 0) {
    st.siteScreen = true;
  } else if (key == kF9 && n > 0 && st.follow) {
    st.request = ViewState::Request::AcceptProposal;
  } else if (key == kF3)
    st.convention = st.convention == ZijderveldConvention::NorthUp ? ZijderveldConvention::WestUp
                                                                   : ZijderveldConvention::NorthUp;
  else if (letter && st.find) {
    // The journal searches its whole list, not just the page held. When nothing matches, the
    // search and its time stay as they were, so a mistyped letter does not lose the name typed so
    // far.
    std::string wanted = upper(st.search + key);
    if (std::optional<int> i = st.find(wanted)) {
      st.search = wanted;
      st.searchAt = now;
      choose(st, *i);
    }
  } else if (letter) {
    std::string wanted = upper(st.search + key);
    // Without the journal's search, all specimens are held and the list index is the index here.
    // The first name in list order that begins with the typed text is taken, whatever the case of
    // its letters.
    for (int i = 0; i < n; ++i)
      if (upper(st.specimens[i].name).rfind(wanted, 0) == 0) {
        st.search = wanted;
        st.searchAt = now;
        choose(st, i);
        break;
      }
  }
  return true;
}

std::string viewUsageText() {
  return "usage: tarvo view [DATAFILE...]\n"
         "       tarvo view --follow\n"
         "       tarvo view --lab URL [--instrument NAME]\n"
         "Browses the specimens' steps with their Zijderveld diagram, equal-area plot and\n"
         "intensity decay: from the data files (.TK4) given, or else from the saved results\n"
         "of this folder's journal. Only reads.\n"
         "  --follow  watch this folder's journal while TARVO measures in another terminal;\n"
         "            each new saved step is shown within a second\n"
         "  --lab URL the saved results of the lab database URL (docs/LAB.md); with\n"
         "            --instrument NAME, that instrument's only\n"
         "  --help    this text\n"
         "Keys: Up/Down, PgUp/PgDn, Home/End or the first letters of a name choose the\n"
         "specimen; Left/Right the step; F2 the system (specimen, geographic, tilt-corrected;\n"
         "geographic at the start when the specimen is oriented); F3 north or west up; F4 the\n"
         "journal's calibrations and holder corrections (from a lab, each instrument's) as\n"
         "control charts (Up/Down the quantity; F4 again back); F5 and F6 make the step shown\n"
         "the first and the last of a fit, F7 turns its kind (line, anchored, origin, plane),\n"
         "F8 keeps it as the specimen's interpretation in this folder's journal; F10 shows the\n"
         "specimen's site (its kept fits, their mean and a95); with --follow, F9 keeps the\n"
         "proposed component: the longest run of the last steps (3 at least) on a line to the\n"
         "origin with MAD <= 5 and DANG <= 10 degrees, and the note line says whether the\n"
         "specimen needs a further step (less than 5 % of the NRM left, or 4 steps on the\n"
         "proposed line); q or Esc ends.\n";
}

// Reads the arguments and loads everything the first screen needs. Null means there is nothing to
// show, with status 0 after the help text and 2 after an error already written to terminalErr. The
// session lives on the heap because the page and search functions set by followJournal keep a
// reference to it, so it must not be copied or moved elsewhere.
std::unique_ptr<ViewSession> prepareView(const std::vector<std::string>& args,
                                         const std::string& hostFolder, std::ostream& terminalOut,
                                         std::ostream& terminalErr, int& status) {
  EscapingStream out(terminalOut), err(terminalErr);
  auto session = std::make_unique<ViewSession>();
  std::vector<std::string> files;
  LabSource lab;
  std::string* valueOf = nullptr;  // the option before wants this argument
  for (const std::string& a : args) {
    if (valueOf) {
      *valueOf = a;
      // The argument after --lab or --instrument is taken as its value whatever it looks like,
      // even with a leading dash. If valueOf is still set after the loop, the value was left out.
      valueOf = nullptr;
    } else if (a == "--lab" || a == "--instrument") {
      valueOf = a == "--lab" ? &lab.url : &lab.instrument;
    } else if (a == "--follow") {
      session->state.follow = true;
    } else if (a == "--help" || a == "-h") {
      out << viewUsageText();
      status = 0;
      return nullptr;
    } else if (a.size() > 1 && a[0] == '-') {
      err << "tarvo view: unknown option \"" << escapeText(a) << "\"\n" << viewUsageText();
      status = 2;
      return nullptr;
    } else {
      files.push_back(a);
    }
  }
  if (valueOf || (!lab.instrument.empty() && lab.url.empty()) ||
      (!lab.url.empty() && (session->state.follow || !files.empty()))) {
    err << "tarvo view: "
        << (valueOf           ? "--lab and --instrument need a value"
            : lab.url.empty() ? "--instrument goes with --lab"
                              : "--lab reads the lab database: no --follow, no data file")
        << "\n"
        << viewUsageText();
    status = 2;
    return nullptr;
  }
  // The limits the calibrations are charted against.
  auto readLimits = [&hostFolder, &err] {
    QualitySettingsRead limits = readQualitySettings(hostFolder);
    for (const std::string& n : limits.notices) err << n << "\n";
    return limits.settings;
  };
  // Both the steps and the instruments' history have to be read; if either fails there is no view.
  // --follow and data files have been refused above, so no journal is opened on this path.
  if (!lab.url.empty()) {
    std::optional<std::vector<SavedStep>> steps = labSavedSteps(lab, {}, "tarvo view", err);
    if (!steps) {
      status = 2;
      return nullptr;
    }
    std::optional<std::vector<InstrumentEntry>> history =
        labInstrumentHistory(lab, {}, "tarvo view", err);
    if (!history) {
      status = 2;
      return nullptr;
    }
    session->state.source = "lab" + (lab.instrument.empty() ? "" : ", " + lab.instrument);
    session->state.specimens = groupBySpecimen(std::move(*steps));
    session->limits = readLimits();
    session->state.calibrations = calibrationPanelsByInstrument(*history, session->limits);
    session->state.noCalibrations = "No accepted calibration or holder correction in the lab.";
  }
  if (session->state.follow && !files.empty()) {
    err << "tarvo view: --follow watches the journal; it takes no data file\n" << viewUsageText();
    status = 2;
    return nullptr;
  }
  if (!lab.url.empty()) {
    // Read above: the lab's steps stand as they are, without the folder's quality views.
  } else if (!files.empty()) {
    std::vector<SavedStep> all;
    std::string names;
    for (const std::string& path : files) {
      // At most 64 MiB of a file are accepted. One unreadable file ends the command, so the
      // operator never browses an incomplete set without knowing it.
      FileRead file = readFileCapped(path, std::size_t{64} << 20);
      if (file.status != FileRead::Ok) {
        err << "tarvo view: " << escapeText(path)
            << (file.status == FileRead::NotRegular ? ": not a regular file"
                : file.status == FileRead::Missing  ? " cannot be read: no such file"
                                                    : " cannot be read")
            << "\n";
        status = 2;
        return nullptr;
      }
      std::vector<SavedStep> steps = stepsOfDataFile(file.bytes, path);
      std::string name = std::filesystem::path(path).filename().string();
      // A file without records is no error: it is named on the status line and the other files are
      // shown. The space after each sentence is taken off the end below.
      if (steps.empty()) session->state.status += name + " holds no records. ";
      all.insert(all.end(), steps.begin(), steps.end());
      names += (names.empty() ? "" : ", ") + name;
    }
    if (!session->state.status.empty()) session->state.status.pop_back();
    session->state.source = names;
    // Grouped after all files are read, so that a specimen measured across several files can
    // appear once with all its steps.
    session->state.specimens = groupBySpecimen(all);
  } else {
    session->journalPath = journalPathIn(hostFolder);
    session->state.source = kJournalFileName;
    std::error_code ec;
    // Followed, the journal may come only with the first run of TARVO in this folder.
    if (!session->state.follow || std::filesystem::exists(session->journalPath, ec)) {
      FolderJournal opened = openFolderJournal(hostFolder, "tarvo view",
                                               "no data file given and no journal in "
                                               "this folder",
                                               err);
      if (!opened.journal) {
        status = 2;
        return nullptr;
      }
      session->journal = std::move(opened.journal);
    }
    // Read before followJournal, which already uses the limits when it builds the calibration
    // charts.
    session->limits = readLimits();
    // The first look at the journal is the same code as each later one. A status it leaves means
    // the journal could not be read: an error for a plain view, while a followed one stays open
    // and tries again.
    followJournal(*session);
    if (!session->state.follow && !session->state.status.empty()) {
      err << "tarvo view: " << escapeText(session->state.status) << "\n";
      status = 2;
      return nullptr;
    }
  }
  // Set for every source: fits made on data files or lab steps are kept in this folder's journal
  // too.
  session->savePath = journalPathIn(hostFolder);
  readInterpretations(*session);
  if (!session->state.page && !session->state.specimens.empty()) {
    // Start on the newest specimen, at its last step.
    session->state.chosen = -1;
    choose(session->state, static_cast<int>(session->state.specimens.size()) - 1);
  }
  // After the choice, since it looks at the steps of the chosen specimen.
  openingSystem(session->state);
  status = 0;
  return session;
}

namespace {

// The journal's calibration history and the weak lines of the specimens shown.
void loadQualityViews(ViewSession& session) {
  // Needs an open journal and the limits in the session. For each weak specimen only the first
  // quality line is kept, without its first four characters, so that it fits behind the step's
  // figures.
  ViewState& st = session.state;
  Journal& j = *session.journal;
  st.calibrations = calibrationPanels(j.instrumentHistory({}), session.limits);
  st.noCalibrations = "No accepted calibration or holder correction in the journal.";
  st.weakNotes.clear();
  for (const auto& [specimen, check] : j.weakSpecimenChecks()) {
    std::vector<std::string> lines = qualityLines({}, check);
    if (!lines.empty()) st.weakNotes[specimen] = lines[0].substr(4);
  }
  session.qualityLoaded = true;
}

}  // namespace

// Looks at the journal once, opening it if need be, and brings the state up to date. Returns true
// only when a step saved since an earlier look has been shown, not on the first look. When opening
// or reading fails it sets the status, leaves the specimens shown as they were, and can simply be
// called again.
bool followJournal(ViewSession& session) {
  ViewState& st = session.state;
  if (!session.journal) {
    std::error_code ec;
    if (!std::filesystem::exists(session.journalPath, ec)) {
      st.status = "Waiting for " + std::string(kJournalFileName) + " in this folder.";
      session.followStatus = true;
      return false;
    }
    JournalOpen opened = Journal::openReadOnly(session.journalPath);
    if (opened.status != JournalStatus::Ok) {
      st.status = opened.message;  // e.g. being created or migrated: tried again shortly
      session.followStatus = true;
      return false;
    }
    session.journal = std::move(opened.journal);
    // The version belongs to the connection, so one kept from an earlier connection must not be
    // compared with this one's.
    session.dataVersion.reset();
  }
  Journal& j = *session.journal;
  std::optional<long long> version = j.dataVersion();
  // Nothing is read while the version stands still. A version that could not be read counts as a
  // change, and the first look always goes on.
  if (session.looked && version && version == session.dataVersion) return false;
  // What was saved since the last look: the Saves at or after its newest, less those it
  // had. The first look takes the newest time as it finds it and reads no step.
  std::vector<SavedStep> fresh;
  std::string since = session.looked ? session.lastSavedAt : j.lastSavedAt();
  // Reading starts at the newest time known and not after it, because another step may since have
  // been saved with that same time. seenAtLast sorts out those already had.
  j.forEachSavedStep({since, ""}, [&](SavedStep& step) {
    if (!session.seenAtLast.count(step.journalSpecimen)) fresh.push_back(std::move(step));
  });
  int total = j.savedSpecimenCount();
  std::optional<int> newest;
  if (session.looked && !fresh.empty()) newest = j.savedSpecimenIndex(fresh.back().name);
  // One check for all the reads above, made before the state is changed, so that a failed read
  // cannot leave half of a new list on the screen.
  if (!j.readError().empty()) {
    // The read answered short (busy, or the file changed under it): keep what is shown and
    // read again afresh next time.
    st.status = j.readError();
    session.followStatus = true;
    session.journal.reset();
    session.dataVersion.reset();  // another connection counts its own
    return false;
  }
  // A new step brings its own verdict to the note line; an older outcome gives way to it.
  if (session.followStatus || (session.looked && !fresh.empty())) st.status.clear();
  session.followStatus = false;
  // Keeps the newest time and the specimens saved at it. If A and B were had at 10:00:05, a later
  // C at 10:00:05 joins them; D at 10:00:06 empties the set and starts it anew. This needs the
  // steps in the order of their times.
  for (const SavedStep& step : fresh) {
    if (step.savedAt != session.lastSavedAt) session.seenAtLast.clear();
    session.lastSavedAt = step.savedAt.value_or("");
    session.seenAtLast.insert(step.journalSpecimen);
  }
  loadQualityViews(session);
  bool first = !session.looked;
  session.looked = true;
  session.dataVersion = version;
  Journal* journal = session.journal.get();
  st.page = [&session, journal](int from, int count) {
    // The journal is the one this session had when it set this; a new one sets it again.
    return session.journal.get() == journal ? journal->savedSpecimens(from, count)
                                            : std::vector<SpecimenSteps>{};
  };
  // Set together with st.page, and with the same test of the journal pointer: after a failed read
  // has closed that journal, keys may still call these, and they must not use it.
  st.find = [&session, journal](const std::string& prefix) {
    return session.journal.get() == journal ? journal->findSavedSpecimen(prefix)
                                            : std::optional<int>{};
  };
  // Must be set before choose, which takes the length of the list from it now that there is a page
  // function.
  st.total = total;
  if (total == 0) {
    st.specimens.clear();
    return false;
  }
  // Start on the newest specimen of the list; a new step jumps to its specimen, at it.
  if (first || newest) st.chosen = -1;
  // The reload is forced because the page held may be out of date even where the rows shown have
  // not moved. A change in the journal without a new step keeps the present choice.
  choose(st, first ? total - 1 : newest ? *newest : st.chosen, true);
  return newest.has_value();
}

namespace {

// Prints each row as runs of one colour, so the cursor and the colour are set once a run and not
// for each cell.
void paint(Console& console, const ScreenModel& screen) {
  for (int row = 1; row <= kScreenRows; ++row) {
    int col = 1;
    while (col <= kScreenColumns) {
      std::uint8_t colour = screen.at(row, col).colour;
      std::string run;
      int start = col;
      while (col <= kScreenColumns && screen.at(row, col).colour == colour)
        run.push_back(static_cast<char>(screen.at(row, col++).ch));
      console.moveCursor(row, start);
      console.setColour(colour);
      console.print(run);
    }
  }
}

}  // namespace

// Uses the session's journal if it is open, else opens the folder's one read-only for this call.
// No journal yet simply means no kept fits, and a read that fails leaves the list as it was.
void readInterpretations(ViewSession& session) {
  std::unique_ptr<Journal> own;
  Journal* journal = session.journal.get();
  if (!journal) {
    std::error_code ec;
    if (session.savePath.empty() || !std::filesystem::exists(session.savePath, ec)) return;
    JournalOpen opened = Journal::openReadOnly(session.savePath);
    if (opened.status != JournalStatus::Ok) return;
    own = std::move(opened.journal);
    journal = own.get();
  }
  std::vector<Interpretation> list = journal->interpretations({}, false);
  if (journal->readError().empty()) session.state.interpretations = std::move(list);
}

// Carries out the request viewKey left: makes the fit, writes it to the folder's journal and puts
// the outcome on the status line. Returns true only when it is stored; in every other case after a
// specimen is found the status gives the reason.
bool saveViewFit(ViewSession& session, const Clock& clock) {
  ViewState& st = session.state;
  session.followStatus = false;  // what follows on the status line is this outcome
  // Read before the request is cleared on the next line. Clearing it first thing means a failed
  // save is not tried again at the next key.
  const bool proposal = st.request == ViewState::Request::AcceptProposal;
  st.request = ViewState::Request::None;
  if (!specimenAt(st, st.chosen)) return false;
  const SpecimenSteps& sp = *specimenAt(st, st.chosen);
  std::optional<SvgFit> fit;
  std::string why = "choose its first and last step (F5, F6)";
  if (proposal) {
    // The proposal is worked out again from the steps now held, and its run is fitted as a line,
    // whatever kind F7 has set for the operator's own fits.
    StopVerdict v = viewVerdict(st);
    why = "no run of the last steps forms a line to the origin";
    if (v.proposal)
      fit = svgFitOf(plotSteps(sp, st.system), static_cast<std::size_t>(v.proposal->first),
                     sp.steps.size() - 1, FitKind::Line, why);
  } else if (st.fitFirst >= 0 && st.fitLast >= 0) {
    fit = chosenFit(st, &why);
  }
  if (!fit) {
    st.status = "Not saved: " + why;
    return false;
  }
  Interpretation i;
  i.specimen = sp.name;
  // A specimen's steps can come from several files; the one holding the first step of the fit is
  // recorded.
  i.dataFile = sp.steps[fit->first].dataFile;
  i.system = static_cast<CoordinateSystem>(static_cast<int>(st.system));
  i.kind = fit->kind;
  i.firstNote = runText(sp, static_cast<int>(fit->first), static_cast<int>(fit->first));
  // runText gives "note..note" for a single step, so the part before the dots is that step's name.
  i.firstNote = i.firstNote.substr(0, i.firstNote.find(".."));
  i.lastNote = runText(sp, static_cast<int>(fit->last), static_cast<int>(fit->last));
  i.lastNote = i.lastNote.substr(0, i.lastNote.find(".."));
  std::vector<TreatmentStep> treatments;
  // Both ends belong to the run, here and in the count below: positions 2 to 5 are four steps.
  for (std::size_t k = fit->first; k <= fit->last; ++k) treatments.push_back(sp.steps[k].treatment);
  TreatmentRange range = treatmentRange(treatments);
  i.stepUnit = range.unit;
  i.stepMin = range.min;
  i.stepMax = range.max;
  i.n = static_cast<int>(fit->last - fit->first + 1);
  i.dec = fit->dec;
  i.inc = fit->inc;
  i.mad = fit->mad;
  i.dang = fit->dang;
  i.comment = proposal ? "proposal accepted in tarvo view" : "chosen in tarvo view";
  // Opened a second time, for writing, since the session's own journal is opened for reading. It
  // is closed again when this function returns, so the writing connection is held only during the
  // save.
  JournalOpen opened = Journal::open(session.savePath, clock);
  if (opened.status != JournalStatus::Ok) {
    st.status = "Not saved: " + opened.message;
    return false;
  }
  // The fit counts as saved only once waiting writes have been flushed as well; only then may the
  // status say so.
  if (!opened.journal->addInterpretation(i) || !opened.journal->flushWaiting()) {
    st.status = "Not saved: " + opened.journal->lastError();
    return false;
  }
  st.status = std::string("Saved: ") + fitKindName(i.kind) + " " + i.firstNote + ".." + i.lastNote +
              " of " + sp.name + " (" + coordinateSystemName(i.system) + ")";
  // Read back through the connection that wrote it, so that the panel and the site screen show the
  // new fit at the next drawing.
  std::vector<Interpretation> list = opened.journal->interpretations({}, false);
  if (opened.journal->readError().empty()) st.interpretations = std::move(list);
  return true;
}

// Repeats drawing, waiting and handling until a key or the console's end request stops it, and
// sets the normal colour again on both ways out.
int runView(ViewSession& session, Console& console) {
  Clock& clock = console.clock();
  bool following = session.state.follow;
  double nextRead = clock.now() + kFollowPeriod;
  for (;;) {
    paint(console, viewScreen(session.state));
    // Without --follow there is no deadline and the wait lasts until the console has something to
    // report; with it, the wait ends in time for the next look at the journal.
    console.step(following ? nextRead : kNoDeadline, false);
    if (session.endRequested) break;
    // All waiting keys are handled before the next drawing, so a held-down key does not cost a
    // repaint for each repeat.
    while (std::optional<std::string> key = console.pollKey()) {
      if (!viewKey(session.state, *key, clock.now())) {
        console.setColour(kNormal);
        return 0;
      }
      if (session.state.request != ViewState::Request::None) saveViewFit(session, clock);
    }
    if (following && clock.now() >= nextRead) {
      // Only a new step calls for reading the fits and choosing the system again; other looks at
      // the journal leave both alone.
      if (followJournal(session)) {
        readInterpretations(session);
        openingSystem(session.state);
      }
      // Counted from the end of the look, so that a slow one is followed by a full pause and keys
      // still get their turn.
      nextRead = clock.now() + kFollowPeriod;
    }
  }
  console.setColour(kNormal);
  return 0;
}

}  // namespace tarvo
