/*
 * Parses the words after "fit" into Options and then takes one of two paths. With a site, siteMean
 * reads the folder's journal, picks the interpretations of that site and system, and prints their
 * mean. Otherwise fitSpecimen gathers the specimen's steps through readSteps, fitOf picks the run
 * and fits it, and printFit writes the result. The journal is opened for writing only with --save,
 * after the result has been printed. Functions that fail either write one message and return the
 * exit status, or hand the reason up to a caller that does.
 */
#include "cli/fit_command.h"

#include <charconv>
#include <optional>
#include <ostream>

#include "analysis/demag_series.h"
#include "analysis/interpretation.h"
#include "cli/folder_journal.h"
#include "cli/journal_command.h"
#include "cli/option_refusal.h"
#include "instrument/specimen_name.h"
#include "journal/journal.h"
#include "magic/magic_export.h"
#include "output/record_steps.h"
#include "platform/command_line.h"
#include "platform/file_io.h"
#include "plot/specimen_steps.h"
#include "text/escape_text.h"
#include "text/number_text.h"

namespace tarvo {

namespace {

constexpr const char* kCommand = "tarvo fit";

struct Options {
  std::string specimen, site;
  std::vector<std::string> sources;
  // parse sets both together and refuses an empty half, so fitOf need test only first to know
  // whether a run was given.
  std::string first, last;  // empty: from the first step, to the last
  FitKind kind = FitKind::Line;
  // Left empty when not given, because the default differs: fitOf decides by the orientation of
  // the run, siteMean takes geographic.
  std::optional<CoordinateSystem> system;
  MagicNaming naming;
  std::string comment;
  bool save = false, csv = false, help = false;
};

// The number must fill the whole text: "12" gives 12, while "12a" stops early and is refused.
// from_chars skips no blanks and takes no plus sign, an overflow comes back in ec, and "-3" is
// read but refused by the last test.
std::optional<int> wholeNumber(const std::string& s) {
  int n = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || n < 0) return std::nullopt;
  return n;
}

// Reads the values first, then checks how the options combine. On refusal it returns nothing and
// leaves the reason in `error`; a malformed value returns at once, so it is reported ahead of
// anything optionRefusal finds.
std::optional<Options> parse(const std::vector<std::string>& args, std::string& error) {
  ParsedOptions parsed = parseOptions(args,
                                      {{"--steps", true},
                                       {"--kind", true},
                                       {"--system", true},
                                       {"--site", true},
                                       {"--sample-chars", true},
                                       {"--site-chars", true},
                                       {"--site-delimiter", true},
                                       {"--comment", true},
                                       {"--save"},
                                       {"--csv"},
                                       {"--help"},
                                       {"-h"}},
                                      {.positionals = true});
  Options o;
  std::vector<std::string> words;
  // These record that an option was given, which its value cannot show: "--kind line" equals the
  // default and "--comment" may carry an empty text, yet both must still be refused in the wrong
  // company.
  bool steps = false, kind = false, comment = false, siteChars = false;
  for (const GivenOption& g : parsed.options) {
    const std::string& v = g.value;
    // A word without an option has an empty name. Their order matters, since the first becomes the
    // specimen and the rest the data files.
    if (g.name.empty()) {
      words.push_back(v);
    } else if (g.name == "--steps") {
      // Splits at the first "..": in "NRM..AF40" it stands at 3, so first is "NRM" and last starts
      // at 5, "AF40". "..AF40" has it at 0 and "NRM.." has nothing after it; both are refused.
      std::size_t dots = v.find("..");
      if (dots == std::string::npos || dots == 0 || dots + 2 == v.size()) {
        error = "--steps takes FIRST..LAST, the notes of two steps (NRM..AF40), not \"" + v + "\"";
        return std::nullopt;
      }
      o.first = v.substr(0, dots);
      o.last = v.substr(dots + 2);
      steps = true;
    } else if (g.name == "--kind") {
      std::optional<FitKind> k = fitKindNamed(v);
      if (!k) {
        error = "--kind takes line, anchored, origin or plane, not \"" + v + "\"";
        return std::nullopt;
      }
      o.kind = *k;
      kind = true;
    } else if (g.name == "--system") {
      o.system = coordinateSystemNamed(v);
      if (!o.system) {
        error = "--system takes specimen, geographic or tilt, not \"" + v + "\"";
        return std::nullopt;
      }
    } else if (g.name == "--site") {
      // An empty site means "not given" to the rest of the code, so an empty name let through here
      // would silently choose the specimen path.
      if (v.empty()) {
        error = "--site needs a name";
        return std::nullopt;
      }
      o.site = v;
    } else if (g.name == "--sample-chars" || g.name == "--site-chars") {
      std::optional<int> n = wholeNumber(v);
      if (!n) {
        error = g.name + " takes a whole number, not \"" + v + "\"";
        return std::nullopt;
      }
      (g.name == "--sample-chars" ? o.naming.sampleChars : o.naming.siteChars) = *n;
      // Only --site-chars conflicts with --site-delimiter; --sample-chars, which shares this
      // branch, may go with either.
      if (g.name == "--site-chars") siteChars = true;
    } else if (g.name == "--site-delimiter") {
      // Counted in bytes, so "-" passes but a character that takes two bytes in UTF-8 does not.
      if (v.size() != 1) {
        error = "--site-delimiter takes one character";
        return std::nullopt;
      }
      o.naming.siteDelimiter = v[0];
    } else if (g.name == "--comment") {
      o.comment = v;
      comment = true;
    } else if (g.name == "--save") {
      o.save = true;
    } else if (g.name == "--csv") {
      o.csv = true;
    } else {
      // Of the names listed above, --help and -h are what is left. An option added to that list
      // needs its own branch before this one, or it would print the help.
      o.help = true;
    }
  }
  error = optionRefusal(parsed);
  if (!error.empty()) return std::nullopt;
  // Help returns before the checks on combinations, so "tarvo fit --help" needs no specimen.
  if (o.help) return o;
  if (siteChars && o.naming.siteDelimiter) {
    error = "give --site-chars or --site-delimiter, not both";
    return std::nullopt;
  }
  if (comment && !o.save) {
    error = "--comment goes with --save";
    return std::nullopt;
  }
  // The site path reads kept interpretations only, so options that choose steps or save are
  // refused. --comment needs no mention: the check above has already tied it to --save, which is
  // refused here.
  if (!o.site.empty()) {
    if (!words.empty() || steps || kind || o.save) {
      error =
          "--site takes the kept interpretations: no SPECIMEN, DATAFILE, --steps, --kind or "
          "--save with it";
      return std::nullopt;
    }
    return o;
  }
  if (words.empty()) {
    error = "which specimen? (or --site NAME)";
    return std::nullopt;
  }
  // With no word after the specimen, sources stays empty, and readSteps takes that as the sign to
  // use the journal.
  o.specimen = words[0];
  o.sources.assign(words.begin() + 1, words.end());
  return o;
}

// The CSV form of a number: an unknown value leaves its cell empty, where the table shows "-".
std::string exact(std::optional<double> v) {
  return v ? shortestText(*v) : "";
}

// An unknown value is shown as "-".
std::string fixed(std::optional<double> v, int decimals = 1) {
  return v ? fixedText(*v, decimals) : "-";
}

// Adds a blank beyond `width`, so neighbouring columns stay apart: "S1" at width 10 becomes 11
// characters. Longer text is not cut; it gets one blank and pushes the rest of its row to the
// right.
std::string padded(const std::string& s, std::size_t width) {
  return s.size() >= width ? s + " " : s + std::string(width - s.size() + 1, ' ');
}

// Each field is escaped before csvField sees it, and the row ends in CR LF. A reader that splits
// at the line feed alone finds the carriage return at the end of the last cell.
void csvLine(std::ostream& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    out << (i ? "," : "") << csvField(escapeText(fields[i]));
  out << "\r\n";
}

// Drops each space, inner ones too, so "af 10" becomes "AF10"; tabs stay. The cast to unsigned
// char is needed because toupper is undefined for negative values, which a plain char may hold.
std::string trimmedUpper(const std::string& s) {
  std::string t;
  for (char c : s)
    if (c != ' ') t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

// The specimen's steps from the data files given, or else from the journal. 0, or the status
// after a message when a source cannot be read.
int readSteps(const Options& o, const std::string& hostFolder, std::vector<SavedStep>& steps,
              std::ostream& err) {
  std::vector<SavedStep> all;
  if (o.sources.empty()) {
    // openFolderJournal has already written its message when it returns no journal, so only the
    // status is passed on.
    FolderJournal opened = openFolderJournal(
        hostFolder, kCommand, "no data file given and no journal in this folder", err);
    if (!opened.journal) return opened.status;
    JournalFilter f;
    f.specimen = o.specimen;
    all = opened.journal->savedSteps(f);
    // savedSteps returns just a list, so a read failure shows only here. Without this check it
    // could pass for a specimen with few steps or none.
    if (!opened.journal->readError().empty()) {
      err << kCommand << ": " << escapeText(opened.journal->readError()) << "\n";
      return 2;
    }
  }
  for (const std::string& path : o.sources) {
    // 64 << 20 is 67,108,864 bytes, or 64 MiB, and applies to each file separately.
    FileRead file = readFileCapped(path, std::size_t{64} << 20);
    if (file.status != FileRead::Ok) {
      err << kCommand << ": " << escapeText(path)
          << (file.status == FileRead::NotRegular ? ": not a regular file"
              : file.status == FileRead::Missing  ? " cannot be read: no such file"
                                                  : " cannot be read")
          << "\n";
      return 2;
    }
    for (SavedStep& s : stepsOfDataFile(file.bytes, path)) all.push_back(std::move(s));
  }
  // Steps keep the order of the files given and of the records within them, and fitOf relies on
  // that order for FIRST..LAST. The name test runs on journal steps as well, and lets "s1" find
  // records named "S1".
  for (SavedStep& s : all)
    if (sameSpecimenName(s.name, o.specimen)) steps.push_back(std::move(s));
  return 0;
}

// `i` is the index among all the specimen's steps, counted from 0, so the first step without a
// note reads "step 1". Callers working on a run add the run's start to keep the numbers the same.
std::string noteOf(const SavedStep& s, std::size_t i) {
  return s.note.empty() ? "step " + std::to_string(i + 1) : s.note;
}

std::string listOf(const std::vector<SavedStep>& steps) {
  std::string t;
  for (std::size_t i = 0; i < steps.size(); ++i) t += (i ? ", " : "") + noteOf(steps[i], i);
  return t;
}

// `why` decides between success and failure. `status` matters only on failure: 1 when no fit can
// be made, 2 when a named step is not found.
struct Chosen {
  std::string why;  // empty when the interpretation was made
  int status = 0;
  Interpretation interpretation;
};

// Picks the run, reads its vectors, settles the coordinate system, fits, and fills in the
// interpretation; the first problem ends it. It writes nothing itself, so the caller words the
// message.
Chosen fitOf(const Options& o, const std::vector<SavedStep>& steps) {
  Chosen c;
  auto fail = [&](int status, std::string why) {
    c.status = status;
    c.why = std::move(why);
    return c;
  };
  // `steps` must not be empty, or size() - 1 would wrap round to a huge index. fitSpecimen returns
  // before the call in that case.
  std::size_t first = 0, last = steps.size() - 1;
  if (!o.first.empty()) {
    // size() is no valid index, so it stands for "not found". The loop stops at the earliest step
    // that matches.
    first = steps.size();
    for (std::size_t i = 0; i < steps.size() && first == steps.size(); ++i)
      if (namesStep(o.first, steps[i])) first = i;
    if (first == steps.size())
      return fail(2, "no step " + o.first + " among " + o.specimen + "'s: " + listOf(steps));
    last = steps.size();
    // Starts at `first` and does not stop at a match, so the latest one wins. With the notes NRM,
    // AF10, AF20, AF10, the run AF10..AF10 covers indexes 1 to 3, three steps. A LAST that occurs
    // only before FIRST is not found.
    for (std::size_t i = first; i < steps.size(); ++i)
      if (namesStep(o.last, steps[i])) last = i;
    if (last == steps.size())
      return fail(2, "no step " + o.last + " at or after " + o.first + " among " + o.specimen +
                         "'s: " + listOf(steps));
  }
  // The end of an iterator range is exclusive, hence the + 1: first 1 and last 3 copy three steps.
  std::vector<SavedStep> run(steps.begin() + static_cast<long>(first),
                             steps.begin() + static_cast<long>(last) + 1);
  // One entry per step of the run, holding its vector in each system. The lookup below casts
  // CoordinateSystem to the index, and index 1 is taken as geographic, so the enum and
  // systemVectors must keep the same order.
  std::vector<std::array<std::optional<Vec3>, 3>> vectors;
  bool allOriented = true;
  for (std::size_t i = 0; i < run.size(); ++i) {
    // Only steps inside the run are checked, so an unreadable one outside it does not stop the
    // fit.
    if (std::string problem = unreadableText(run[i]); !problem.empty())
      return fail(1, "step " + noteOf(run[i], first + i) + " (" + run[i].where() + "): " + problem);
    vectors.push_back(systemVectors(run[i]));
    // One step without a geographic vector turns the default for the whole run to the specimen
    // system, so the points are never a mix of systems.
    if (!vectors.back()[1]) allOriented = false;
  }
  // An oriented specimen is read in the geographic system unless told otherwise.
  CoordinateSystem system =
      o.system.value_or(allOriented ? CoordinateSystem::Geographic : CoordinateSystem::Specimen);
  std::vector<Vec3> points;
  std::vector<std::string> labels;
  std::vector<TreatmentStep> treatments;
  for (std::size_t i = 0; i < run.size(); ++i) {
    // A geographic system chosen by default cannot fail here, since allOriented has looked at each
    // step. The test is for a system the user asked for.
    const std::optional<Vec3>& v = vectors[i][static_cast<int>(system)];
    if (!v)
      return fail(1, "step " + noteOf(run[i], first + i) + " has no " +
                         coordinateSystemName(system) +
                         " vector: the specimen was not oriented (try --system specimen)");
    points.push_back(*v);
    labels.push_back(noteOf(run[i], first + i));
    treatments.push_back(run[i].treatment);
  }
  // The labels run parallel to the points, so that the reason for a failed fit can name the step
  // at fault.
  Fit f = fitSteps(points, o.kind, labels);
  if (!f.ok()) return fail(1, f.why);

  Interpretation& i = c.interpretation;
  // Taken from the record and not from the command line, so typing "s1" still saves and prints
  // "S1".
  i.specimen = steps.front().name;
  // A run that crosses several files keeps the name of the first one. siteInterpretations later
  // passes this name to siteOf.
  i.dataFile = run.front().dataFile;
  i.system = system;
  i.kind = o.kind;
  i.firstNote = labels.front();
  i.lastNote = labels.back();
  TreatmentRange range = treatmentRange(treatments);
  i.stepUnit = range.unit;
  i.stepMin = range.min;
  i.stepMax = range.max;
  i.n = f.n;
  i.dec = f.direction.dec;
  i.inc = f.direction.inc;
  i.mad = f.mad;
  i.dang = f.dang;
  i.comment = o.comment;
  return c;
}

// In both forms the header and the row are separate lists that must keep the same order, and in
// the table the same widths too. The CSV form returns before the note on the pole, so there only
// the kind column tells a plane.
void printFit(const Interpretation& i, bool csv, std::ostream& out) {
  if (csv) {
    csvLine(out, {"specimen", "kind", "system", "first", "last", "n", "dec", "inc", "mad", "dang",
                  "step_min", "step_max", "step_unit"});
    csvLine(out, {i.specimen, fitKindName(i.kind), coordinateSystemName(i.system), i.firstNote,
                  i.lastNote, std::to_string(i.n), exact(i.dec), exact(i.inc), exact(i.mad),
                  exact(i.dang), exact(i.stepMin), exact(i.stepMax), i.stepUnit});
    return;
  }
  out << escapeText(padded("Specimen", 10) + padded("Kind", 9) + padded("System", 11) +
                    padded("Steps", 16) + padded("N", 3) + padded("Dec", 6) + padded("Inc", 6) +
                    padded("MAD", 5) + "DANG (degrees)")
      << "\n";
  out << escapeText(padded(i.specimen, 10) + padded(fitKindName(i.kind), 9) +
                    padded(coordinateSystemName(i.system), 11) +
                    padded(i.firstNote + ".." + i.lastNote, 16) + padded(std::to_string(i.n), 3) +
                    padded(fixed(i.dec), 6) + padded(fixed(i.inc), 6) + padded(fixed(i.mad), 5) +
                    fixed(i.dang))
      << "\n";
  if (i.kind == FitKind::Plane) out << "Dec and Inc are the plane's pole.\n";
}

int fitSpecimen(const Options& o, const std::string& hostFolder, const Clock& clock,
                std::ostream& out, std::ostream& err) {
  std::vector<SavedStep> steps;
  // A status other than 0 means readSteps has already written the message.
  if (int status = readSteps(o, hostFolder, steps, err)) return status;
  if (steps.empty()) {
    err << kCommand << ": no step of specimen " << escapeText(o.specimen) << "\n";
    return 1;
  }
  Chosen c = fitOf(o, steps);
  if (!c.why.empty()) {
    // With --save a failed fit reads "tarvo fit: S1: WHY; no fit, nothing saved". A step that was
    // not found has status 2 and goes without "; no fit".
    err << kCommand << ": " << escapeText(steps.front().name) << ": " << escapeText(c.why)
        << (c.status == 1 ? "; no fit" : "") << (o.save ? ", nothing saved" : "") << "\n";
    return c.status;
  }
  // Printed before saving, so when the journal fails the result is still on `out`, with status 2
  // and the message on `err`.
  printFit(c.interpretation, o.csv, out);
  if (!o.save) return 0;
  // Opened for writing, and this can start a journal where the folder has none. The read-only
  // journal that readSteps may have used was local to it and is closed by now.
  JournalOpen opened = Journal::open(journalPathIn(hostFolder), clock);
  if (opened.status != JournalStatus::Ok) {
    err << kCommand << ": not saved: " << escapeText(opened.message) << "\n";
    return 2;
  }
  // The flush runs only if the interpretation was accepted, and "saved" is reported only once both
  // have succeeded.
  if (!opened.journal->addInterpretation(c.interpretation) || !opened.journal->flushWaiting()) {
    err << kCommand << ": not saved: " << escapeText(opened.journal->lastError()) << "\n";
    return 2;
  }
  // Goes to `err` so that `out` holds nothing but the table or the CSV rows.
  err << kCommand << ": saved in " << escapeText(opened.journal->path()) << "\n";
  return 0;
}

int siteMean(const Options& o, const std::string& hostFolder, std::ostream& out,
             std::ostream& err) {
  FolderJournal opened = openFolderJournal(hostFolder, kCommand, "no journal in this folder", err);
  if (!opened.journal) return opened.status;
  // Unlike a fit, a site mean does not look at orientation: it is geographic unless told
  // otherwise, so fits kept in the specimen system need --system specimen.
  CoordinateSystem system = o.system.value_or(CoordinateSystem::Geographic);
  std::vector<Interpretation> members =
      siteInterpretations(*opened.journal, o.site, system, o.naming);
  // Must come before the mean: siteInterpretations returns only a list, and a failed read could
  // leave members out of it.
  if (!opened.journal->readError().empty()) {
    err << kCommand << ": " << escapeText(opened.journal->readError()) << "\n";
    return 2;
  }
  SiteMean m = meanOfInterpretations(members);
  if (!m.ok()) {
    err << kCommand << ": site " << escapeText(o.site) << " (" << coordinateSystemName(system)
        << "): " << escapeText(m.why) << "; no mean\n";
    return 1;
  }
  if (o.csv) {
    csvLine(out, {"site", "system", "n", "lines", "planes", "dec", "inc", "k", "alpha95", "r"});
    csvLine(out, {o.site, coordinateSystemName(system), std::to_string(m.n),
                  std::to_string(m.lines), std::to_string(m.planes), exact(m.direction.dec),
                  exact(m.direction.inc), exact(m.k), exact(m.alpha95), exact(m.r)});
    return 0;
  }
  out << escapeText(padded("Specimen", 10) + padded("Kind", 9) + padded("Steps", 16) +
                    padded("Dec", 6) + padded("Inc", 6) + "MAD (degrees)")
      << "\n";
  for (const Interpretation& i : members)
    out << escapeText(padded(i.specimen, 10) + padded(fitKindName(i.kind), 9) +
                      padded(i.firstNote + ".." + i.lastNote, 16) + padded(fixed(i.dec), 6) +
                      padded(fixed(i.inc), 6) + fixed(i.mad))
        << "\n";
  // R comes close to N when the directions agree, so it gets three decimals; with one, 1.996 of 2
  // would show as 2.0.
  out << escapeText("Site " + o.site + " (" + coordinateSystemName(system) + "): N " +
                    std::to_string(m.n) + " (" + std::to_string(m.lines) + " lines, " +
                    std::to_string(m.planes) + " planes), Dec " + fixed(m.direction.dec) +
                    ", Inc " + fixed(m.direction.inc) + ", k " + fixed(m.k) + ", a95 " +
                    fixed(m.alpha95) + " degrees, R " + fixed(m.r, 3))
      << "\n";
  return 0;
}

}  // namespace

// The text is compared first, so a note that names no treatment can still be found. After that
// kind and level must both be equal, which lets "A40" find "AF40". Without the test for Unknown, a
// word that does not parse could match a step whose treatment is unknown too.
bool namesStep(const std::string& given, const SavedStep& step) {
  if (trimmedUpper(given) == trimmedUpper(step.note)) return true;
  TreatmentStep t = parseTreatmentStep(given);
  return t.kind != Treatment::Unknown && t.kind == step.treatment.kind &&
         t.level == step.treatment.level;
}

std::vector<Interpretation> siteInterpretations(Journal& journal, const std::string& site,
                                                CoordinateSystem system,
                                                const MagicNaming& naming) {
  std::vector<Interpretation> members;
  // The false leaves out superseded interpretations, so a specimen fitted again in the same system
  // does not count twice.
  for (Interpretation& i : journal.interpretations({}, false)) {
    // The site is worked out anew from the specimen, the data file and the naming options, so the
    // same interpretation can fall under another site when those options change.
    std::string at = siteOf(sampleOf(i.specimen, naming), i.dataFile, naming);
    if (i.system == system && sameSpecimenName(at, site)) members.push_back(std::move(i));
  }
  return members;
}

// Written to `out` for --help and to `err` after a usage error. It repeats the option names,
// defaults and exit statuses held in the code above, so a change to those needs one here.
std::string fitUsageText() {
  return "usage: tarvo fit SPECIMEN [DATAFILE...] [--steps FIRST..LAST]\n"
         "                [--kind line|anchored|origin|plane] [--system S] [--csv]\n"
         "                [--save [--comment TEXT]]\n"
         "       tarvo fit --site NAME [--system S] [--csv] [--sample-chars N]\n"
         "                [--site-chars N | --site-delimiter C]\n"
         "Fits a line or a plane (great circle) to a run of a specimen's steps, from the\n"
         "records of that name in the data files (.TK4) given, or else from the saved results\n"
         "in this folder's journal; or gives the mean direction of a site from the\n"
         "interpretations kept in the journal.\n"
         "  --steps FIRST..LAST  the run, by the steps' notes (NRM..AF40); all steps if not given\n"
         "  --kind K             line: free, through the centre of mass (with MAD and DANG);\n"
         "                       anchored: through the origin; origin: the origin taken as a\n"
         "                       point; plane: the great circle of the directions (Dec/Inc are\n"
         "                       its pole). line if not given\n"
         "  --system S           specimen, geographic or tilt; geographic if not given and the\n"
         "                       specimen is oriented, else specimen\n"
         "  --save               keep the fit in the journal as the specimen's interpretation in\n"
         "                       that system; an earlier one is superseded, not overwritten\n"
         "  --comment TEXT       a note kept with the saved fit\n"
         "  --csv                a header row and one row per fit or site\n"
         "  --site NAME          the site's mean: Fisher's of the lines, McFadden and\n"
         "                       McElhinny's combined mean with the planes; the site is named\n"
         "                       from the specimen as in tarvo export magic (by default the\n"
         "                       data file's name)\n"
         "  --help               this text\n"
         "Directions in degrees. Exit status: 0 for a fit or mean (saved when asked); 1 when\n"
         "none can be made (too few steps, a zero vector, steps on one line for a plane, no\n"
         "such system, one specimen at a site), with the reason; 2 for bad usage, a step or\n"
         "source that cannot be found or read, or a journal that cannot be written.\n";
}

int runFitCommand(const std::vector<std::string>& args, const std::string& hostFolder,
                  const Clock& clock, std::ostream& terminalOut, std::ostream& terminalErr) {
  // Both streams are wrapped here once, and the functions below get only the wrapped ones.
  EscapingStream out(terminalOut), err(terminalErr);
  std::string error;
  std::optional<Options> o = parse(args, error);
  if (!o) {
    err << kCommand << ": " << escapeText(error) << "\n" << fitUsageText();
    return 2;
  }
  if (o->help) {
    out << fitUsageText();
    return 0;
  }
  if (!o->site.empty()) return siteMean(*o, hostFolder, out, err);
  return fitSpecimen(*o, hostFolder, clock, out, err);
}

}  // namespace tarvo
