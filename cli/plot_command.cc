/*
 * Runs the plot subcommand: it parses the line into options, gathers steps from data files, the
 * folder's journal or a lab database, groups them by specimen and writes one SVG for each specimen
 * asked for. A site plot takes a separate path that uses only the interpretations kept in the
 * journal, and calibration charts branch off before the options are parsed. Results are the
 * written paths on standard output; messages go to the error stream. The status codes 0, 1 and 2
 * pass up unchanged from the writing functions, and with --all they are merged into one.
 */
#include "cli/plot_command.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>

#include "cli/calibration_chart.h"
#include "cli/fit_command.h"
#include "cli/folder_journal.h"
#include "cli/lab_source.h"
#include "cli/option_refusal.h"
#include "instrument/specimen_name.h"
#include "journal/journal.h"
#include "output/record_steps.h"
#include "platform/command_line.h"
#include "platform/file_io.h"
#include "plot/decay_axis.h"
#include "plot/specimen_steps.h"
#include "plot/svg_plot.h"
#include "text/escape_text.h"

namespace tarvo {

namespace {

// What the line asked for, once parse has checked it. An empty string means the option was not
// given, and later code chooses its path by that: `site` first, then `allDir`, else the single
// `specimen`. `systemGiven` is needed because the default here is specimen, while a site plot
// without --system uses geographic.
struct Options {
  std::string specimen;
  std::vector<std::string> sources;
  std::string output;  // -o FILE
  std::string allDir;  // --all DIR
  PlotSystem system = PlotSystem::Specimen;
  ZijderveldConvention convention = ZijderveldConvention::NorthUp;
  std::string first, last;  // --steps: the fit's run by the steps' notes
  std::optional<FitKind> kind;
  std::string site;  // --site: the site's plot
  MagicNaming naming;
  bool systemGiven = false;
  bool help = false;
  LabSource lab;
};

// The interpretations standing in the journal, to draw each specimen's fit by.
using Standing = std::vector<Interpretation>;

// Works in two stages: the loop checks and stores each value by itself, then the checks after it
// decide which options go together. On nullopt `error` holds the one message to print. An option
// given twice keeps its last value.
std::optional<Options> parse(const std::vector<std::string>& args, std::string& error) {
  ParsedOptions parsed = parseOptions(args,
                                      {{"-o", true},
                                       {"--output", true},
                                       {"--all", true},
                                       {"--system", true},
                                       {"--up", true},
                                       {"--steps", true},
                                       {"--kind", true},
                                       {"--site", true},
                                       {"--sample-chars", true},
                                       {"--site-chars", true},
                                       {"--site-delimiter", true},
                                       {"--lab", true},
                                       {"--instrument", true},
                                       {"--help"},
                                       {"-h"}},
                                      {.positionals = true});
  Options o;
  // Kept apart from `allDir` so that --all with an empty value is refused below instead of passing
  // for a line without --all.
  bool all = false;
  std::vector<std::string> words;
  // The options before a refused argument are read first: their faults come first.
  for (const GivenOption& g : parsed.options) {
    const std::string& value = g.value;
    if (g.name.empty()) {
      words.push_back(value);
    } else if (g.name == "-o" || g.name == "--output") {
      o.output = value;
    } else if (g.name == "--all") {
      o.allDir = value;
      all = true;
    } else if (g.name == "--system") {
      o.systemGiven = true;
      if (value == "specimen")
        o.system = PlotSystem::Specimen;
      else if (value == "geographic")
        o.system = PlotSystem::Geographic;
      else if (value == "tilt")
        o.system = PlotSystem::Tilt;
      else if (value == "full")
        o.system = PlotSystem::Full;
      else {
        error = "--system takes geographic, tilt, full or specimen, not \"" + value + "\"";
        return std::nullopt;
      }
    } else if (g.name == "--steps") {
      // "NRM..AF40" has its dots at 3, giving "NRM" and "AF40". "..AF40" (dots at 0) and "NRM.."
      // (3 + 2 equals the length 5) lack an end and are refused.
      std::size_t dots = value.find("..");
      if (dots == std::string::npos || dots == 0 || dots + 2 == value.size()) {
        error =
            "--steps takes FIRST..LAST, the notes of two steps (NRM..AF40), not \"" + value + "\"";
        return std::nullopt;
      }
      o.first = value.substr(0, dots);
      o.last = value.substr(dots + 2);
    } else if (g.name == "--kind") {
      o.kind = fitKindNamed(value);
      if (!o.kind) {
        error = "--kind takes line, anchored, origin or plane, not \"" + value + "\"";
        return std::nullopt;
      }
    } else if (g.name == "--site") {
      if (value.empty()) {
        error = "--site needs a name";
        return std::nullopt;
      }
      o.site = value;
    } else if (g.name == "--sample-chars" || g.name == "--site-chars") {
      int n = -1;
      // std::stoi stops at the first character that is no digit, so "4x" would pass as 4;
      // comparing `used` (1) with the length (2) refuses it. It throws on text without a number
      // and on one too big for an int, and both end as -1 like a negative value.
      try {
        std::size_t used = 0;
        n = std::stoi(value, &used);
        if (used != value.size()) n = -1;
      } catch (...) {
        n = -1;
      }
      if (n < 0) {
        error = g.name + " takes a whole number, not \"" + value + "\"";
        return std::nullopt;
      }
      (g.name == "--sample-chars" ? o.naming.sampleChars : o.naming.siteChars) = n;
    } else if (g.name == "--site-delimiter") {
      // The length is in bytes, so a character that takes several bytes in UTF-8 is refused as
      // well.
      if (value.size() != 1) {
        error = "--site-delimiter takes one character";
        return std::nullopt;
      }
      o.naming.siteDelimiter = value[0];
    } else if (g.name == "--lab" || g.name == "--instrument") {
      (g.name == "--lab" ? o.lab.url : o.lab.instrument) = value;
    } else if (g.name == "--up") {
      if (value == "north")
        o.convention = ZijderveldConvention::NorthUp;
      else if (value == "west")
        o.convention = ZijderveldConvention::WestUp;
      else {
        error = "--up takes north or west, not \"" + value + "\"";
        return std::nullopt;
      }
    } else {
      // Reached by --help and -h, the names left over from the branches above. An option added to
      // the table without its own branch would land here and act as help.
      o.help = true;
    }
  }
  error = optionRefusal(parsed);
  if (!error.empty()) return std::nullopt;
  // Help returns before the checks on combinations, so --help works without a specimen or -o. A
  // refused option still wins, since it was tested just above.
  if (o.help) return o;
  if (!o.lab.instrument.empty() && o.lab.url.empty()) {
    error = "--instrument goes with --lab";
    return std::nullopt;
  }
  if (!o.lab.url.empty() && !o.site.empty()) {
    error = "--site draws the folder's kept interpretations: not with --lab";
    return std::nullopt;
  }
  // A site plot returns from here, so the rules for specimens further down do not apply to it;
  // what it cannot take must be refused in this block.
  if (!o.site.empty()) {
    if (all || !words.empty() || o.kind || !o.first.empty()) {
      error =
          "--site draws the kept interpretations: no SPECIMEN, DATAFILE, --all, --steps or "
          "--kind with it";
      return std::nullopt;
    }
    if (o.output.empty()) {
      error = "-o FILE.svg is needed";
      return std::nullopt;
    }
    return o;
  }
  if (all && !o.first.empty()) {
    error = "--steps names one specimen's steps: not with --all";
    return std::nullopt;
  }
  if (all) {
    if (o.allDir.empty()) {
      error = "--all needs a folder";
      return std::nullopt;
    }
    if (!o.output.empty()) {
      error = "-o does not go with --all";
      return std::nullopt;
    }
    // With --all every plain word is a data file; without it the first word is the specimen and
    // only the rest are files.
    o.sources = words;
    if (!o.lab.url.empty() && !o.sources.empty()) {
      error = "--lab reads the lab database; give no DATAFILE with it";
      return std::nullopt;
    }
    return o;
  }
  if (words.empty()) {
    error = "which specimen? (or --all FOLDER)";
    return std::nullopt;
  }
  if (o.output.empty()) {
    error = "-o FILE.svg is needed";
    return std::nullopt;
  }
  o.specimen = words[0];
  o.sources.assign(words.begin() + 1, words.end());
  // Sources and a lab URL never leave parse together, because runPlotCommand looks at the sources
  // first and would pass over the lab without a word.
  if (!o.lab.url.empty() && !o.sources.empty()) {
    error = "--lab reads the lab database; give no DATAFILE with it";
    return std::nullopt;
  }
  return o;
}

// One specimen's steps as they will be plotted, with the date to print on the plot. Positions in
// `steps` matter: the fit's run is found here and then used on the plot's own list.
struct Specimen {
  std::string name;
  std::string date;
  std::vector<SavedStep> steps;
};

// The cast to unsigned char is required: std::toupper is undefined for a negative char, which
// bytes above 127 can be.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The steps by specimen; a journal's specimen is dated by its last Save, a data file's
// specimens by `today`.
std::vector<Specimen> bySpecimen(std::vector<SavedStep> steps, const std::string& today) {
  std::vector<Specimen> list;
  for (SpecimenSteps& group : groupBySpecimen(std::move(steps))) {
    std::string date = today;
    // There is no break, so the last step with a save time decides. The first ten characters of
    // the stamp are its year, month and day. Steps without a time leave `today` standing, which
    // the journal and lab callers pass as empty.
    for (const SavedStep& step : group.steps)
      if (step.savedAt) date = step.savedAt->substr(0, 10);
    list.push_back({group.name, date, std::move(group.steps)});
  }
  return list;
}

std::string dateText(const CalendarDate& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

// Every specimen of the data files, in the order of their first record. False after a
// message when a file cannot be read.
bool fromDataFiles(const std::vector<std::string>& paths, const std::string& today,
                   std::vector<Specimen>& list, std::ostream& err) {
  // The records of all files are collected before they are grouped, so a specimen measured across
  // two files becomes one list of steps, in the order the files were named.
  std::vector<SavedStep> all;
  for (const std::string& path : paths) {
    // Far beyond any data file the program writes; a bigger one is not one of them.
    FileRead file = readFileCapped(path, std::size_t{64} << 20);
    if (file.status == FileRead::NotRegular) {
      err << "tarvo plot: " << escapeText(path) << ": not a regular file\n";
      return false;
    }
    if (file.status != FileRead::Ok) {
      err << "tarvo plot: " << escapeText(path) << " cannot be read"
          << (file.status == FileRead::Missing ? ": no such file" : "") << "\n";
      return false;
    }
    std::vector<SavedStep> steps = stepsOfDataFile(file.bytes, path);
    // An empty file is only reported; the others still count. A file that cannot be read, by
    // contrast, ends the whole run above.
    if (steps.empty()) err << "tarvo plot: " << escapeText(path) << " holds no records\n";
    for (SavedStep& s : steps) {
      // A problem in a record is told but does not drop it: the step is still added, so the steps
      // keep their count and order.
      if (std::string problem = unreadableText(s); !problem.empty())
        err << "tarvo plot: " << escapeText(path) << ": a record of "
            << escapeText(s.name + " " + s.note) << ": " << escapeText(problem) << "\n";
      all.push_back(std::move(s));
    }
  }
  list = bySpecimen(std::move(all), today);
  return true;
}

// The saved specimens of the journal (or the lab) in time order, each result a step; only
// the steps of `specimen` when one is named, read by its name's index. And the
// interpretations standing (none from a lab: it keeps no fits to draw yet).
bool fromJournal(const std::string& hostFolder, const LabSource& lab, const std::string& specimen,
                 std::vector<Specimen>& list, Standing& standing, std::ostream& err) {
  // The lab path returns without touching `standing`, so chooseFit finds no kept fit and draws one
  // only when --steps or --kind asks.
  if (!lab.url.empty()) {
    std::optional<std::vector<SavedStep>> saved =
        labSavedSteps(lab, {"", specimen}, "tarvo plot", err);
    if (!saved) return false;
    list = bySpecimen(std::move(*saved), "");
    return true;
  }
  FolderJournal opened = openFolderJournal(hostFolder, "tarvo plot",
                                           "no data file given and no journal in this folder", err);
  if (!opened.journal) return false;
  std::vector<SavedStep> saved = opened.journal->savedSteps({"", specimenNameKey(specimen)});
  // Asked after each of the two reads, because the list returned does not by itself tell a failed
  // read from a journal without matches.
  if (!opened.journal->readError().empty()) {
    err << "tarvo plot: " << escapeText(opened.journal->readError()) << "\n";
    return false;
  }
  standing = opened.journal->interpretations({}, false);
  if (!opened.journal->readError().empty()) {
    err << "tarvo plot: " << escapeText(opened.journal->readError()) << "\n";
    return false;
  }
  list = bySpecimen(std::move(saved), "");
  return true;
}

// Turns a specimen into the renderer's input, without a fit; chooseFit adds that later. One entry
// is added for each step, even one without a vector in this system, so that index i means the same
// step in `s.steps` and `in.steps`.
SvgPlotInput plotInput(const Specimen& s, const Options& o) {
  SvgPlotInput in;
  in.specimen = s.name;
  in.system = systemName(o.system);
  in.date = s.date;
  in.convention = o.convention;
  in.specimenAxes = o.system == PlotSystem::Specimen;
  for (std::size_t i = 0; i < s.steps.size(); ++i) {
    const SavedStep& step = s.steps[i];
    // A step without a note is labelled by its place counted from 1, so the third becomes "step
    // 3".
    std::string label = step.note.empty() ? "step " + std::to_string(i + 1) : step.note;
    // The system's enum value is used as the index, so PlotSystem's order must stay the order in
    // which stepVectors returns its vectors.
    in.steps.add(label, stepVectors(step)[static_cast<int>(o.system)]);
  }
  TreatmentAxis axis = treatmentAxisOf(s.steps);
  in.treatment = std::move(axis.at);
  in.treatmentUnit = std::move(axis.unit);
  return in;
}

// The first step at or after `from` that `note` names; steps.size() when none.
std::size_t stepIndex(const std::vector<SavedStep>& steps, const std::string& note,
                      std::size_t from, bool lastOne) {
  // With `lastOne` the search runs on to the last match. If the notes are NRM, AF20, AF20, AF40,
  // the run AF20..AF20 starts at 1 and ends at 2, so a repeated step is taken in whole.
  // steps.size() stands for "not found", and callers must test for it before using the index.
  std::size_t found = steps.size();
  for (std::size_t i = from; i < steps.size(); ++i)
    if (namesStep(note, steps[i])) {
      found = i;
      if (!lastOne) break;
    }
  return found;
}

// The fit to draw: the one asked for by --steps/--kind, else the specimen's standing
// interpretation in the system plotted. False after a message when the one asked for
// cannot be made.
bool chooseFit(const Specimen& s, const Options& o, const Standing& standing, SvgPlotInput& in,
               std::ostream& err) {
  std::string why;
  if (!o.first.empty() || o.kind) {
    // With --kind alone the run is all the steps. The subtraction needs at least one step, or it
    // would wrap around to a huge index; writePlot ensures that by calling this only after
    // anyPlotted has found one.
    std::size_t first = 0, last = s.steps.size() - 1;
    if (!o.first.empty()) {
      first = stepIndex(s.steps, o.first, 0, false);
      // The last note is searched from the first one on, so a run named backwards is not found. A
      // missing first note also sets `last` to the size, which lets one test catch both.
      last = first < s.steps.size() ? stepIndex(s.steps, o.last, first, true) : s.steps.size();
      if (last >= s.steps.size()) {
        err << "tarvo plot: " << escapeText(s.name) << ": no run " << escapeText(o.first) << ".."
            << escapeText(o.last) << " among its steps; nothing written\n";
        return false;
      }
    }
    in.fit = svgFitOf(in.steps, first, last, o.kind.value_or(FitKind::Line), why);
    if (!in.fit) {
      err << "tarvo plot: " << escapeText(s.name) << ": " << escapeText(why)
          << "; no fit, nothing written\n";
      return false;
    }
    in.fit->chosen = "--steps";
    return true;
  }
  // Interpretations are kept only in the specimen, geographic and tilt systems, so the full system
  // has none to draw.
  if (o.system == PlotSystem::Full) return true;
  for (const Interpretation& i : standing) {
    // Two different enums are compared by number here, so the specimen, geographic and tilt values
    // of both must agree. Names are compared by sameSpecimenName, as in runPlotCommand, not letter
    // by letter.
    if (!sameSpecimenName(i.specimen, s.name) ||
        static_cast<int>(i.system) != static_cast<int>(o.system))
      continue;
    std::size_t first = stepIndex(s.steps, i.firstNote, 0, false);
    std::size_t last =
        first < s.steps.size() ? stepIndex(s.steps, i.lastNote, first, true) : s.steps.size();
    // The fit is made anew from the steps being plotted, using the kept notes and kind, not taken
    // over from the stored figures. If a note names no step, no fit is tried.
    if (last < s.steps.size()) in.fit = svgFitOf(in.steps, first, last, i.kind, why);
    if (in.fit)
      in.fit->chosen = "standing interpretation";
    else
      err << "tarvo plot: " << escapeText(s.name) << ": its interpretation "
          << escapeText(i.firstNote + ".." + i.lastNote) << " cannot be drawn"
          << (why.empty() ? "" : ": " + escapeText(why)) << "\n";
  }
  // True even when a kept interpretation could not be drawn: the plot is then written without it.
  // Only a fit the user asked for stops the file.
  return true;
}

// Tells whether at least one step can be drawn in the chosen system. A vector that is present is
// not enough; it must also have a direction.
bool anyPlotted(const SvgPlotInput& in) {
  for (const std::optional<PlotVector>& v : in.steps.vectors)
    if (v && plotDirection(*v)) return true;
  return false;
}

// 0 written, 1 nothing to plot, 2 not written.
int writePlot(const Specimen& s, const Options& o, const Standing& standing,
              const std::string& path, std::ostream& out, std::ostream& err) {
  // The notes are printed before the tests that follow, so the user sees them even when nothing
  // gets written.
  SvgPlotInput in = plotInput(s, o);
  for (const std::string& note : svgPlotNotes(in))
    err << "tarvo plot: " << escapeText(s.name) << ": " << escapeText(note) << "\n";
  // This must come before chooseFit, which relies on there being a step. Both returns of 1 leave a
  // file already at `path` as it was.
  if (!anyPlotted(in)) return 1;
  if (!chooseFit(s, o, standing, in, err)) return 1;
  if (!replaceFileAtomically(path, renderPlotSvg(in))) {
    err << "tarvo plot: " << escapeText(path)
        << " cannot be written (is its folder there and writable?)\n";
    return 2;
  }
  // The path is printed only after the file is in place, so standard output lists just the files
  // written.
  out << escapeText(path) << "\n";
  return 0;
}

// A file name from a specimen name: letters, digits, '-' and '_' kept, anything else '_'.
std::string fileNameFor(const std::string& name, std::set<std::string>& taken) {
  // The name is put in upper case and each other character becomes '_', slashes and dots included,
  // so "../x" gives "___X" and the file stays inside the folder. An underscore is kept by turning
  // into itself.
  std::string base;
  for (char c : upper(name))
    base += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
  if (base.empty()) base = "_";
  std::string candidate = base;
  // insert fails for a name already used, and the number then counts up from 2: "a/1" and "A_1"
  // become "A_1.svg" and "A_1-2.svg". `taken` has to be the same set for the whole run, or the
  // second plot would replace the first.
  for (int n = 2; !taken.insert(candidate).second; ++n) candidate = base + "-" + std::to_string(n);
  return candidate + ".svg";
}

// The site's plot from the interpretations kept in the journal. 0 written, 1 no mean, 2 not
// written.
int writeSitePlot(const Options& o, const std::string& hostFolder, std::ostream& out,
                  std::ostream& err) {
  FolderJournal opened =
      openFolderJournal(hostFolder, "tarvo plot", "no journal in this folder", err);
  if (!opened.journal) return opened.status;
  // Without --system a site is drawn in geographic coordinates, although `o.system` then holds
  // specimen; hence the test of `systemGiven` first. Full also falls through to geographic here,
  // but it is refused next, before `system` is used.
  CoordinateSystem system = !o.systemGiven                     ? CoordinateSystem::Geographic
                            : o.system == PlotSystem::Specimen ? CoordinateSystem::Specimen
                            : o.system == PlotSystem::Tilt     ? CoordinateSystem::Tilt
                                                               : CoordinateSystem::Geographic;
  if (o.system == PlotSystem::Full) {
    err << "tarvo plot: interpretations are kept in the specimen, geographic or tilt system\n";
    return 2;
  }
  std::vector<Interpretation> members =
      siteInterpretations(*opened.journal, o.site, system, o.naming);
  if (!opened.journal->readError().empty()) {
    err << "tarvo plot: " << escapeText(opened.journal->readError()) << "\n";
    return 2;
  }
  // The mean is taken from the same `members` that are drawn below, so the net and its figures
  // describe one set. When there is no mean, `why` goes into the message and no file is written.
  SiteMean m = meanOfInterpretations(members);
  if (!m.ok()) {
    err << "tarvo plot: site " << escapeText(o.site) << " (" << coordinateSystemName(system)
        << "): " << escapeText(m.why) << "; nothing written\n";
    return 1;
  }
  SvgSiteInput in;
  in.site = o.site;
  in.system = coordinateSystemName(system);
  // Each member carries its own direction and whether it is a plane, while the mean's counts keep
  // lines and planes apart.
  for (const Interpretation& i : members)
    in.members.push_back({i.specimen, i.kind == FitKind::Plane, i.dec, i.inc});
  in.dec = m.direction.dec;
  in.inc = m.direction.inc;
  in.alpha95 = m.alpha95;
  in.k = m.k;
  in.n = m.n;
  in.lines = m.lines;
  in.planes = m.planes;
  if (!replaceFileAtomically(o.output, renderSiteSvg(in))) {
    err << "tarvo plot: " << escapeText(o.output)
        << " cannot be written (is its folder there and writable?)\n";
    return 2;
  }
  out << escapeText(o.output) << "\n";
  return 0;
}

}  // namespace

// Printed on standard output for --help and on the error stream after a usage error. It has to be
// kept in step with parse by hand. The exception is --calibrations with its --since: parse does
// not list them, as such a line never gets that far.
std::string plotUsageText() {
  return "usage: tarvo plot SPECIMEN [DATAFILE...] -o FILE.svg [--system S] [--up north|west]\n"
         "                  [--steps FIRST..LAST] [--kind line|anchored|origin|plane]\n"
         "       tarvo plot --all FOLDER [DATAFILE...] [--system S] [--up north|west]\n"
         "       tarvo plot --site NAME -o FILE.svg [--system S] [--sample-chars N]\n"
         "                  [--site-chars N | --site-delimiter C]\n"
         "       tarvo plot --calibrations -o FILE.svg [--since DATE]\n"
         "Draws the Zijderveld diagram, the equal-area projection and the intensity decay of a\n"
         "specimen's steps as an SVG file: from the records of that name in the data files\n"
         "(.TK4) given, in file order, or else from the saved results in this folder's "
         "journal.\n"
         "The fit drawn (its line on the Zijderveld diagram, its direction or great circle on\n"
         "the net, its figures under the title) is the one --steps/--kind ask for, as tarvo fit\n"
         "makes it, or else the specimen's interpretation kept in the journal in that system.\n"
         "The decay stands on the treatment axis (mT, C; NRM at 0) with the vector difference\n"
         "sum, when every step names its treatment.\n"
         "  -o FILE.svg      the file to write (replaced as a whole)\n"
         "  --all FOLDER     one file per specimen, NAME.svg, into FOLDER\n"
         "  --system S       specimen (the default; axes x, y, z), geographic, tilt, or full:\n"
         "                   the journal's fully corrected directions\n"
         "  --up north|west  the Zijderveld axis pointing up (north by default)\n"
         "  --lab URL        the saved results of the lab database URL instead of this\n"
         "                   folder's journal (docs/LAB.md)\n"
         "  --instrument NAME  with --lab: that instrument's only\n"
         "  --steps F..L     fit the run F..L (by the steps' notes)\n"
         "  --kind K         line (the default), anchored, origin or plane\n"
         "  --site NAME      the site's kept interpretations on one net with their mean and\n"
         "                   its alpha95 circle (named as in tarvo export magic; geographic\n"
         "                   unless --system says)\n"
         "  --help           this text\n"
         "With --calibrations: control charts of the journal's accepted calibrations and\n"
         "holder corrections, each value against the limits of the ones before it (TARVO.QCF);\n"
         "the file, then each value outside its limits, on standard output.\n"
         "Exit status: 0 when written; 1 when there is no step to plot, the fit asked for\n"
         "cannot be made or the site has no mean; 2 for bad usage, a source that cannot be\n"
         "read or a file that cannot be written.\n";
}

// The entry point: it returns the exit status and reports failures on the error stream. `clock` is
// used only to date specimens from data files.
int runPlotCommand(const std::vector<std::string>& args, const std::string& hostFolder,
                   const Clock& clock, std::ostream& terminalOut, std::ostream& terminalErr) {
  // Comes first because parse does not know --calibrations and would refuse the line as bad usage.
  if (asksForCalibrationChart(args))
    return runCalibrationChart(args, hostFolder, terminalOut, terminalErr);
  EscapingStream out(terminalOut), err(terminalErr);
  std::string error;
  std::optional<Options> o = parse(args, error);
  if (!o) {
    err << "tarvo plot: " << escapeText(error) << "\n" << plotUsageText();
    return 2;
  }
  if (o->help) {
    out << plotUsageText();
    return 0;
  }
  if (!o->site.empty()) return writeSitePlot(*o, hostFolder, out, err);
  std::vector<Specimen> list;
  Standing standing;
  // No data file means the journal, or the lab when a URL was given. From data files `standing`
  // stays empty, so such plots show a fit only on request.
  bool read = o->sources.empty() ? fromJournal(hostFolder, o->lab, o->specimen, list, standing, err)
                                 : fromDataFiles(o->sources, dateText(clock.today()), list, err);
  if (!read) return 2;

  // An empty `allDir` surely means a single specimen, since parse refuses an empty --all. The list
  // is still searched by name, because data files bring in all the specimens they hold.
  if (o->allDir.empty()) {
    for (const Specimen& s : list)
      if (sameSpecimenName(s.name, o->specimen))
        return writePlot(s, *o, standing, o->output, out, err);
    err << "tarvo plot: no step of specimen " << escapeText(o->specimen) << "\n";
    return 1;
  }
  if (list.empty()) {
    err << "tarvo plot: no specimen to plot\n";
    return 1;
  }
  std::error_code ec;
  // With `ec` the test does not throw; a missing path simply counts as no folder. The folder is
  // not created.
  if (!std::filesystem::is_directory(o->allDir, ec)) {
    err << "tarvo plot: " << escapeText(o->allDir) << " is no folder\n";
    return 2;
  }
  std::set<std::string> taken;
  // Starts at 1 and drops to 0 once a plot is written, so results of 1, 0, 1 give 0. A file that
  // cannot be written ends the run at once with 2, and the plots written before it stay.
  int status = 1;
  for (const Specimen& s : list) {
    std::filesystem::path path = std::filesystem::path(o->allDir) / fileNameFor(s.name, taken);
    int one = writePlot(s, *o, standing, path.string(), out, err);
    if (one == 2) return 2;
    if (one == 0) status = 0;
  }
  return status;
}

}  // namespace tarvo
