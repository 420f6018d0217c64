// Any bytes named as a .TK4 data file, read by everything that takes one: `tarvo check`,
// `export csv`, `export magic`, `plot` and `view`, and the pure readers behind them. Nothing
// may fault; the splitter's answer must describe the bytes it was given.
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/demag_series.h"
#include "analysis/proposal.h"
#include "cli/check_command.h"
#include "cli/export_command.h"
#include "cli/fit_command.h"
#include "cli/plot_command.h"
#include "cli/view_command.h"
#include "instrument/specimen_name.h"
#include "magic/magic_export.h"
#include "magic/magic_validator.h"
#include "output/record_readers.h"
#include "output/record_steps.h"
#include "platform/clock.h"
#include "plot/specimen_steps.h"
#include "plot/svg_plot.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

// A failed check aborts the process, which the fuzzer reports as a crash for that input. Unlike
// assert, it also works in builds with NDEBUG.
void require(bool ok) {
  if (!ok) std::abort();
}

// A folder of this process's own under TMPDIR, removed at exit.
struct Workspace {
  fs::path root;
  // mkdtemp replaces the six X in place, so it needs a writable string, and `name` holds the final
  // path afterwards. An empty TMPDIR counts as unset.
  Workspace() {
    const char* env = std::getenv("TMPDIR");
    std::string name = (fs::path(env && *env ? env : "/tmp") / "tarvo-fuzz-tk4-XXXXXX");
    require(mkdtemp(name.data()) != nullptr);
    root = name;
  }
  ~Workspace() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// 3 is export magic's "written, with consumer warnings".
int status(int s) {
  require(s >= 0 && s <= 3);
  return s;
}

// Takes the bytes through the readers without a file. The two splitters differ in that the first
// may return empty lines and the second may not, but either one gives an error or records, never
// both.
void inMemory(std::string_view bytes) {
  // The lines as the check reads them: records of 80 characters or empty lines.
  DataFileRecords lines = splitDataLines(bytes);
  if (lines.error.empty()) {
    for (const std::string& r : lines.records) require(r.empty() || r.size() == 80);
    std::vector<std::vector<ReaderVerdict>> v = checkRecords(lines.records);
    require(v.size() == lines.records.size());
    require(fileVerdicts(v).size() == analysisReaders().size());
  } else {
    require(lines.records.empty());
  }

  DataFileRecords file = splitDataFile(bytes);
  if (file.error.empty()) {
    require(!file.records.empty());
    // A record takes 82 bytes, 80 characters and CR LF. Two records and a torn tail of 10 bytes
    // therefore need an input of at least 174.
    require(file.records.size() * 82 + file.tornTail <= bytes.size());
    for (const std::string& r : file.records) {
      require(r.size() == 80);
      for (const RecordField& f : recordFields()) require(fieldText(r, f).size() <= 10);
    }
    std::vector<std::vector<ReaderVerdict>> verdicts = checkRecords(file.records);
    require(verdicts.size() == file.records.size());
    for (const auto& v : verdicts) require(v.size() == analysisReaders().size());

    std::vector<SavedStep> steps;
    bool readable = true;
    for (std::size_t n = 0; n < file.records.size(); ++n) {
      steps.push_back(stepOfRecord(file.records[n], static_cast<int>(n) + 1, "RUN1.TK4"));
      steps.back().volume = 10.0;
      // One step with an unreadable field rules out the export build below for the whole file.
      readable = readable && steps.back().unreadableField < 0;
    }
    if (readable && !steps.empty()) {
      MagicExportOptions options;
      options.allowUnknownSteps = true;
      MagicExport built = buildMagicExport(steps, options);
      validateMagicContribution(built.contribution);
      for (const MagicTable& t : built.contribution.tables) writeMagicTable(t);
    }
  } else {
    require(file.records.empty());
  }

  std::vector<SavedStep> steps = stepsOfDataFile(bytes, "RUN1.TK4");
  require(steps.size() <= bytes.size() / 82);
  SvgPlotInput plot;
  plot.specimen = steps.empty() ? "S1" : steps[0].name;
  plot.system = "specimen";
  plot.date = "2026-12-22";
  for (PlotSystem system : {PlotSystem::Specimen, PlotSystem::Geographic, PlotSystem::Tilt}) {
    // Emptied for each system; otherwise the vectors of the previous one would stay in the plot
    // and in the fits.
    plot.steps = {};
    for (const SavedStep& s : steps) {
      if (!sameSpecimenName(s.name, plot.specimen)) continue;
      plot.steps.add(s.note, stepVectors(s)[static_cast<int>(system)]);
    }
    svgPlotNotes(plot);
    renderPlotSvg(plot);
    // Every fit of whatever the records hold either says why not or gives finite figures.
    std::vector<Vec3> run;
    // A step may have no vector in this system. Such steps are left out, so `run` can be shorter
    // than the list or empty, and the fits must cope with that.
    for (const std::optional<PlotVector>& v : plot.steps.vectors)
      if (v) run.push_back(*v);
    for (FitKind kind : {FitKind::Line, FitKind::Anchored, FitKind::Origin, FitKind::Plane}) {
      Fit f = fitSteps(run, kind);
      // A fit that declines is accepted as it is; one that claims success must have an angle from
      // 0 to 90 and a finite declination.
      if (f.ok()) require(f.mad >= 0 && f.mad <= 90 && std::isfinite(f.direction.dec));
    }
    stopVerdict(run);
    vdsCurve(run);
  }
}

// Runs the commands on a real file one after another in one folder. What they print is collected
// but not compared; just the exit status is checked.
void throughCommands(const fs::path& dir, const std::string& path) {
  std::ostringstream out, err;
  const std::string folder = dir.string();
  status(runCheckCommand({path}, out, err));
  status(runExportCommand({"csv", "-", path}, folder, out, err));
  status(runExportCommand({"csv", "-", path, "--specimen", "s1"}, folder, out, err));
  status(runExportCommand({"magic", (dir / "magic").string(), path, "--volume", "10",
                           "--allow-unknown-steps", "--sample-chars", "1"},
                          folder, out, err));
  VirtualClock clock;
  fs::create_directory(dir / "plots");
  status(runFitCommand({"S1", path, "--kind", "plane", "--csv"}, folder, clock, out, err));
  status(runFitCommand({"S1", path, "--steps", "NRM..AF20"}, folder, clock, out, err));
  status(runPlotCommand({"--all", (dir / "plots").string(), path}, folder, clock, out, err));
  status(runPlotCommand(
      {"S1", path, "-o", (dir / "one.svg").string(), "--system", "tilt", "--up", "west"}, folder,
      clock, out, err));
  int st = 0;
  // Without a session there is nothing to draw, and the status left in `st` is still checked
  // below.
  if (std::unique_ptr<ViewSession> v = prepareView({path}, folder, out, err, st)) {
    viewScreen(v->state);
    // The length 2 is needed for keys that start with NUL: built from the bare literal, the string
    // would end there and be empty.
    static const std::string keys[] = {std::string("\0H", 2),
                                       std::string("\0M", 2),
                                       std::string("\0<", 2),
                                       std::string("\0G", 2),
                                       std::string("\0K", 2),
                                       std::string("\0<", 2),
                                       "S"};
    // Each key acts on the state the one before it left, and the screen is drawn after each, so
    // the order of the list decides which views are reached.
    for (const std::string& k : keys) {
      viewKey(v->state, k, 0);
      viewScreen(v->state);
    }
  }
  status(st);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made at the first input and kept for the later ones; its destructor runs at normal exit, but
  // not after an abort.
  static Workspace w;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  inMemory(bytes);

  fs::path dir = w.root / "run";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  std::string path = (dir / "RUN1.TK4").string();
  // The unnamed stream is destroyed at the end of this statement, which closes the file before the
  // commands open it.
  std::ofstream(path, std::ios::binary) << bytes;
  throughCommands(dir, path);
  fs::remove_all(dir, ec);
  return 0;
}
