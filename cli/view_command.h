// `tarvo view`: a full-screen browser of the specimens' steps with their Zijderveld,
// equal-area and intensity-decay plots, from data files or this folder's journal, and with
// --follow the journal watched while another TARVO measures, with the component its last
// steps propose. It reads the steps only; a fit the operator saves becomes an
// interpretation in this folder's journal.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/interpretation.h"
#include "analysis/proposal.h"
#include "console/console.h"
#include "journal/journal.h"
#include "plot/control_chart.h"
#include "plot/specimen_steps.h"
#include "plot/svg_plot.h"
#include "quality/quality_settings.h"

namespace tarvo {

// What the browser shows; the screen is a function of it alone.
struct ViewState {
  std::string source;  // named on the title line
  bool follow = false;
  // The specimens on hand, each one's steps in the order saved: all of the list, or, when
  // `page` is set (the journal's list, read a page at a time), those of it from `first` on.
  std::vector<SpecimenSteps> specimens;
  int first = 0;
  int total = 0;  // how many the list holds, when `page` is set
  std::function<std::vector<SpecimenSteps>(int first, int count)> page;
  // The list index of the first name that begins so (any case); with `page` only.
  std::function<std::optional<int>(const std::string& prefix)> find;
  int chosen = 0;   // index into the list
  int step = 0;     // the chosen specimen's step in the table line
  int listTop = 0;  // the first specimen on the list
  PlotSystem system = PlotSystem::Specimen;
  ZijderveldConvention convention = ZijderveldConvention::NorthUp;
  std::string search;  // the letters typed so far to find a name
  double searchAt = 0;
  std::string status;  // a line for the operator, e.g. the journal being waited for
  // F4: the instrument's history as control charts, one quantity at a time (Up/Down).
  bool calibrationScreen = false;
  int calibrationPanel = 0;
  std::vector<ControlChartPanel> calibrations;
  std::string noCalibrations = "The calibrations are in the journal only.";
  // The weak line of a journal specimen's check, by its row ("weak: 4 x the holder").
  std::map<long long, std::string> weakNotes;
  bool systemChosen = false;  // by the operator (F2): no longer follows the specimen
  // The fit being chosen on the chosen specimen: its first and last step (-1: not yet) and
  // its kind. F5 and F6 set them at the table's step, F7 turns the kind.
  int fitFirst = -1, fitLast = -1;
  FitKind fitKind = FitKind::Line;
  bool siteScreen = false;                      // F10: the chosen specimen's site
  std::vector<Interpretation> interpretations;  // those standing in the journal
  // What a key asked for that needs the journal: runView does it (saveViewFit).
  enum class Request { None, SaveFit, AcceptProposal } request = Request::None;
};

// The fit chosen on the chosen specimen, in the system shown; none when no run is chosen or
// it gives no fit (`why` then says why, when a run was chosen).
std::optional<SvgFit> chosenFit(const ViewState& state, std::string* why = nullptr);
// What the chosen specimen's steps propose in the system shown (proposeComponent), and
// whether it needs a further step (stopVerdict); the proposal's run ends at its last step.
StopVerdict viewVerdict(const ViewState& state);

ScreenModel viewScreen(const ViewState& state);

// How many specimens the list holds, and the one at list index i (null when not on hand).
int specimenCount(const ViewState& state);
const SpecimenSteps* specimenAt(const ViewState& state, int i);

// A key as Console::readKey gives it; false when it ends the browser.
bool viewKey(ViewState& state, const std::string& key, double now);

// Everything `tarvo view` needs before the terminal is taken: the options read and the
// sources loaded. Null after a message on `err` (status set) when it cannot start.
struct ViewSession {
  ViewState state;
  std::string journalPath;  // followed when set
  std::unique_ptr<Journal> journal;
  // What the last look at the journal saw: its data version (the same: nothing committed
  // since), the time of the newest Save and the specimens saved at that time.
  std::optional<long long> dataVersion;
  std::string lastSavedAt;
  std::set<long long> seenAtLast;
  bool looked = false;
  QualitySettings limits;      // TARVO.QCF's, for the calibrations' limits
  bool qualityLoaded = false;  // the calibrations and weak lines read from the journal
  std::string savePath;        // the journal a saved fit goes to: this folder's
  bool endRequested = false;   // set from outside (a termination request): ends at the next wait
  // The status line is the follower's own (a wait, a short read): the next good look clears
  // it. An outcome the operator asked for ("Saved: ...") stays until a new step comes.
  bool followStatus = false;
};
std::unique_ptr<ViewSession> prepareView(const std::vector<std::string>& args,
                                         const std::string& hostFolder, std::ostream& out,
                                         std::ostream& err, int& status);

// Runs the browser on `console` until q or Esc. With --follow the journal's data version is
// looked at once a second on the console's clock, and what was saved since read when it
// changed.
int runView(ViewSession& session, Console& console);

// Reads what the journal saved since the last look, and the page on screen again; true when
// new saved steps came, the view then on the newest.
bool followJournal(ViewSession& session);

// Does the state's request: keeps the chosen fit (SaveFit) or the proposal
// (AcceptProposal) as the specimen's interpretation in the system shown, in the journal at
// savePath; the outcome on the status line. False when nothing was saved.
bool saveViewFit(ViewSession& session, const Clock& clock);

// The standing interpretations read again from the journal the view reads, or else the one
// saves go to.
void readInterpretations(ViewSession& session);

std::string viewUsageText();

}  // namespace tarvo
