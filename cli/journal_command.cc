/*
 * Turns the words after "journal" into one Options value, fetches specimens, instrument events or
 * interpretations from the folder's journal or from a lab, and prints them as a padded table or as
 * CSV. runJournalCommand parses first, so a refusal or a help call ends before a journal is
 * opened; a lab URL then diverts to listLab. Both routes hand their lists to the same printers,
 * which a fromLab flag tells whether to lead with the instrument. Table lines leave through
 * endLine and CSV rows through csvRow, and these two do the escaping. The number of records found
 * decides between status 0 and 1, while a refusal or a failed read gives 2.
 */
#include "cli/journal_command.h"

#include <functional>
#include <optional>
#include <ostream>

#include "cli/folder_journal.h"
#include "cli/journal_quality.h"
#include "cli/lab_source.h"
#include "cli/option_refusal.h"
#include "journal/journal.h"
#include "platform/command_line.h"
#include "text/escape_text.h"
#include "text/number_text.h"

namespace tarvo {

namespace {

// The defaults describe a call without arguments: the plain specimen table of the folder. An empty
// filter.specimen, lab.url or lab.instrument means "not given", and the code below tests them that
// way.
struct Options {
  JournalFilter filter;
  bool calibrations = false;
  bool interpretations = false;
  bool csv = false;
  bool help = false;
  LabSource lab;
};

// Accepts ten characters YYYY-MM-DD that name a day of the calendar. The shape is settled first,
// so std::stoi below is handed digits alone and cannot throw. "2026-13-01" falls at the month, and
// "2026-02-29" passes the table of days but falls at the leap year rule.
bool validDate(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  // The eight places that are not dashes. Without this test std::stoi would also take a sign or a
  // leading space, as in "2026- 1-01".
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (d[i] < '0' || d[i] > '9') return false;
  int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
  // February has 29 here so that a 29th reaches the leap year test below. The month is tested
  // ahead of the day in the same condition because it guards the index m - 1.
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || day < 1 || day > days[m - 1]) return false;
  // By this rule 2024 and 2000 are leap years, 1900 and 2026 are not.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return !(m == 2 && day == 29 && !leap);
}

// Nothing on `err` and the options, or a message.
std::optional<Options> parse(const std::vector<std::string>& args, std::string& error) {
  // The options marked true take a value, and the next word is taken as it stands: in `--since
  // --csv` the date is "--csv", which is then refused as a date.
  ParsedOptions parsed = parseOptions(args, {{"--since", true},
                                             {"--specimen", true},
                                             {"--calibrations"},
                                             {"--interpretations"},
                                             {"--csv"},
                                             {"--lab", true},
                                             {"--instrument", true},
                                             {"--help"},
                                             {"-h"}});
  Options o;
  // The options before a refused argument are read first: their faults come first.
  for (const GivenOption& g : parsed.options) {
    if (g.name == "--since") {
      if (!validDate(g.value)) {
        error = "--since takes a date as YYYY-MM-DD, not \"" + g.value + "\"";
        return std::nullopt;
      }
      o.filter.since = g.value;
    } else if (g.name == "--specimen") {
      // An empty name would read as "no filter" further on, so `--specimen=` would list the whole
      // journal instead of being refused.
      if (g.value.empty()) {
        error = "--specimen needs a name";
        return std::nullopt;
      }
      o.filter.specimen = g.value;
    } else if (g.name == "--calibrations") {
      o.calibrations = true;
    } else if (g.name == "--interpretations") {
      o.interpretations = true;
    } else if (g.name == "--csv") {
      o.csv = true;
    } else if (g.name == "--lab") {
      o.lab.url = g.value;
    } else if (g.name == "--instrument") {
      // An empty name would look as if the option had not been given, and would slip past the test
      // below that ties it to --lab.
      if (g.value.empty()) {
        error = "--instrument needs a name";
        return std::nullopt;
      }
      o.lab.instrument = g.value;
    } else {
      // What is left of the table above is --help and -h. An option added there without a branch
      // of its own would land here and act as help. Help is just noted, so `--help --since bad` is
      // still refused.
      o.help = true;
    }
  }
  error = optionRefusal(parsed);
  if (!error.empty()) return std::nullopt;
  // Combinations are judged once the arguments have been accepted one by one: `--specimen X
  // --calibrations -x` is refused for "-x", not for the pairing.
  if (o.calibrations && !o.filter.specimen.empty()) {
    error = "--specimen does not go with --calibrations";
    return std::nullopt;
  }
  if (!o.lab.instrument.empty() && o.lab.url.empty()) {
    error = "--instrument goes with --lab";
    return std::nullopt;
  }
  if (o.calibrations && o.interpretations) {
    error = "give --calibrations or --interpretations, not both";
    return std::nullopt;
  }
  return o;
}

// Full precision and round-trip exact, for CSV.
std::string exact(const std::optional<double>& v) {
  // An unknown value gives an empty field, which keeps it apart from a measured 0. A number that
  // began as a float shows its widened digits: 5.6f comes out as 5.599999904632568.
  return v ? shortestText(*v) : "";
}

// An unknown value is shown as "-".
std::string fixed(const std::optional<double>& v, int decimals) {
  return v ? fixedText(*v, decimals) : "-";
}

// With 4 decimals 0.0004677 prints as 4.6770E-04, where fixed would leave 0.0005. An unknown value
// is "-" here too.
std::string scientific(const std::optional<double>& v, int decimals) {
  return v ? scientificText(*v, decimals) : "-";
}

// Left-aligns in a column of `width` plus one space, so neighbouring cells do not touch: "3/3" at
// width 5 gets three spaces and fills 6 characters. Longer text is not cut; it pushes the rest of
// the line to the right. The size is counted in bytes before endLine escapes the line, so a name
// with control bytes takes more room on screen than is counted here.
std::string pad(const std::string& s, std::size_t width) {
  return s.size() >= width ? s + " " : s + std::string(width - s.size() + 1, ' ');
}

// The right-aligned twin of pad, also `width` plus one space wide: "5.6" at width 6 becomes three
// spaces, the number and one space. A column can therefore switch between the two without moving
// those after it.
std::string padLeft(const std::string& s, std::size_t width) {
  return s.size() >= width ? s + " " : std::string(width - s.size(), ' ') + s + " ";
}

// Every table line goes out here: names, notes and replies escaped as a whole line.
void endLine(std::ostream& out, std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // The line's own newline is added after the escaping. A line break inside a note has by then
  // become the text \x0a and cannot split the row.
  out << escapeText(line) << "\n";
}

// Escaping comes before quoting: a comma or quote in stored text still gets its field quoted,
// while a line break is already the plain text \x0a. The commas between fields and the closing CR
// LF are written outside the escaping, so they stay real.
void csvRow(std::ostream& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    out << (i ? "," : "") << csvField(escapeText(fields[i]));
  out << "\r\n";
}

// In the index order of SpecimenSummary's dec and inc. The CSV rows loop over the same four
// indexes, so an entry added here needs that loop changed too.
const char* kSystems[] = {"specimen", "geographic", "tilt", "full"};

// `a` is taken by value, so the caller's vector stays whole and printSpecimens can put the same
// specimen fields before one reading after another.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// "-" without a save, the state alone while there is no record number, and otherwise both, as in
// "done #3".
std::string saveText(const SpecimenSummary& s) {
  if (s.saveState.empty()) return "-";
  std::string t = s.saveState;
  if (s.recordNumber) t += " #" + std::to_string(*s.recordNumber);
  return t;
}

// Whatever is not Low reads as high, a number outside the enum included.
std::string speedName(RotationSpeed s) {
  return s == RotationSpeed::Low ? "low" : "high";
}
// A number no holder type has (a damaged journal) reads as manual.
std::string holderName(HolderType h) {
  return h == HolderType::Auto       ? "automatic"
         : h == HolderType::SemiAuto ? "semi-automatic"
                                     : "manual";
}

// From a lab each row names its instrument first.
std::string instrumentCell(bool fromLab, const std::string& name) {
  // Heading and rows both come through here, so the column appears in both or in neither. A
  // folder's table gets an empty string rather than blanks and starts at the left edge.
  return fromLab ? pad(name, 12) : "";
}

// `detail` gives the readings, tries and check below the specimen at an index; none for
// the plain list.
void printSpecimens(const std::vector<SpecimenSummary>& list, bool fromLab,
                    const std::function<SpecimenDetail(std::size_t)>& detail, bool csv,
                    std::ostream& out) {
  // An empty std::function tests false, and calling one throws std::bad_function_call, so the
  // calls of detail below are made only when this is set.
  const bool withReadings = static_cast<bool>(detail);
  if (csv) {
    std::vector<std::string> head = {"at",        "name",   "note",   "state",
                                     "positions", "stored", "modulus"};
    // Heading and rows are widened under the same two conditions, fromLab and withReadings.
    // Nothing compares their lengths, so a column added to one has to go into the other at the
    // same place.
    if (fromLab) head.insert(head.begin(), "instrument");
    for (const char* sys : kSystems) {
      head.push_back(std::string("dec_") + sys);
      head.push_back(std::string("inc_") + sys);
    }
    head.push_back("save");
    head.push_back("record");
    // With a specimen named, its readings follow its row, as in the table: the specimen's
    // fields again, then the reading's.
    if (withReadings)
      for (const char* h : {"reading_at", "position", "repetition", "reading_stored", "after_1",
                            "after_2", "reply"})
        head.push_back(h);
    csvRow(out, head);
    for (std::size_t n = 0; n < list.size(); ++n) {
      const SpecimenSummary& s = list[n];
      std::vector<std::string> row = {s.at,
                                      s.name,
                                      s.note,
                                      toText(s.state),
                                      std::to_string(s.positions),
                                      std::to_string(s.positionsStored),
                                      exact(s.modulus)};
      if (fromLab) row.insert(row.begin(), s.instrument);
      // Declination and inclination alternate as in the heading. A system without values leaves
      // two empty fields, so a specimen lacking tilt and full directions has four in a row before
      // its save state.
      for (int i = 0; i < 4; ++i) {
        row.push_back(exact(s.dec[i]));
        row.push_back(exact(s.inc[i]));
      }
      row.push_back(s.saveState);
      row.push_back(s.recordNumber ? std::to_string(*s.recordNumber) : "");
      if (!withReadings) {
        csvRow(out, row);
        continue;
      }
      // The specimen's own row is filled up with seven empty fields, one for each reading heading
      // above, which keeps the rows equally long. A specimen without readings still gets this row.
      csvRow(out, row + std::vector<std::string>(7));
      // The loop binds to a member of the returned temporary, which keeps that whole
      // SpecimenDetail alive until the loop ends. The tries and the check it also carries are not
      // written to the CSV; the table shows them.
      for (const StoredReading& r : detail(n).readings) {
        const ReadingEvent& e = r.reading;
        csvRow(out, row + std::vector<std::string>{
                              r.at, std::to_string(e.position), std::to_string(e.repetition),
                              e.stored ? "yes" : "no", exact(e.after1), exact(e.after2), e.reply});
      }
    }
    return;
  }
  // The widths are repeated in the row below and have to change together. 24 is exactly the length
  // of a time such as 2026-12-25T04:57:12.345Z.
  endLine(out, instrumentCell(fromLab, "Instrument") + pad("When (UTC)", 24) + pad("Name", 10) +
                   pad("Note", 8) + pad("State", 9) + pad("Pos", 5) + padLeft("Modulus", 11) +
                   padLeft("Dec", 6) + padLeft("Inc", 6) + padLeft("GeoDec", 6) +
                   padLeft("GeoInc", 6) + "Save");
  for (std::size_t n = 0; n < list.size(); ++n) {
    const SpecimenSummary& s = list[n];
    // The table has room for systems 0 and 1, specimen and geographic; tilt and full are in the
    // CSV. The position cell is stored over planned, so one of six reads "1/6".
    endLine(out, instrumentCell(fromLab, s.instrument) + pad(s.at, 24) + pad(s.name, 10) +
                     pad(s.note, 8) + pad(toText(s.state), 9) +
                     pad(std::to_string(s.positionsStored) + "/" + std::to_string(s.positions), 5) +
                     padLeft(scientific(s.modulus, 4), 11) + padLeft(fixed(s.dec[0], 1), 6) +
                     padLeft(fixed(s.inc[0], 1), 6) + padLeft(fixed(s.dec[1], 1), 6) +
                     padLeft(fixed(s.inc[1], 1), 6) + saveText(s));
    if (!withReadings) continue;
    // For a folder each call of detail makes three reads of the journal, so the result is kept for
    // both the readings and the quality lines.
    SpecimenDetail d = detail(n);
    for (const StoredReading& r : d.readings) {
      const ReadingEvent& e = r.reading;
      // Width 13 just holds a negative value with six decimals, such as -1.250000E-01, so a sign
      // does not move the reply.
      endLine(out, "    " + pad(r.at, 24) + "pos " + std::to_string(e.position) + " rep " +
                       std::to_string(e.repetition) + (e.stored ? " stored " : " dropped ") +
                       pad(scientific(e.after1, 6), 13) + pad(scientific(e.after2, 6), 13) +
                       e.reply);
    }
    for (const std::string& line : qualityLines(d.tries, d.check)) endLine(out, line);
  }
}

// The list mixes two kinds of entry, told apart by `calibration`: a calibration has a speed, a
// holder correction has a holder type and pairs. The CSV has a column for each and leaves the
// other kind's empty, while the table puts speed and holder type in one column.
void printInstrument(const std::vector<InstrumentEntry>& list, bool fromLab, bool csv,
                     std::ostream& out) {
  if (csv) {
    std::vector<std::string> head = {"at",      "event",   "speed",    "holder",  "gain",
                                     "phase",   "pair1_a", "pair1_b",  "pair2_a", "pair2_b",
                                     "pair3_a", "pair3_b", "accepted", "reply"};
    if (fromLab) head.insert(head.begin(), "instrument");
    csvRow(out, head);
    for (const InstrumentEntry& e : list) {
      std::vector<std::string> row = {e.at,
                                      e.calibration ? "calibration" : "holder correction",
                                      e.calibration ? speedName(e.speed) : "",
                                      e.calibration ? "" : holderName(e.holder),
                                      exact(e.gain),
                                      exact(e.phase)};
      if (fromLab) row.insert(row.begin(), e.instrument);
      // Six pair fields are written whatever the entry holds. Without the blanks an entry with
      // fewer than three pairs would have "accepted" and "reply" slide under the wrong headings.
      for (std::size_t i = 0; i < 3; ++i) {
        bool has = i < e.pairs.size();
        row.push_back(has ? exact(e.pairs[i][0]) : "");
        row.push_back(has ? exact(e.pairs[i][1]) : "");
      }
      row.push_back(e.accepted ? "yes" : "no");
      row.push_back(e.reply);
      csvRow(out, row);
    }
    return;
  }
  endLine(out, instrumentCell(fromLab, "Instrument") + pad("When (UTC)", 24) + pad("Event", 11) +
                   pad("Speed/holder", 14) + padLeft("Gain", 11) + padLeft("Phase", 9) +
                   pad("Accepted", 8) + "Values");
  for (const InstrumentEntry& e : list) {
    std::string values;
    for (const auto& p : e.pairs)
      values += (values.empty() ? "" : " ") + scientific(p[0], 4) + " " + scientific(p[1], 4);
    // The last column is shared: a calibration shows the instrument's reply, a holder correction
    // its pairs in order, so {1e-6, 2e-6} gives "1.0000E-06 2.0000E-06".
    if (e.calibration) values = e.reply;
    endLine(out, instrumentCell(fromLab, e.instrument) + pad(e.at, 24) +
                     pad(e.calibration ? "calibration" : "holder", 11) +
                     pad(e.calibration ? speedName(e.speed) : holderName(e.holder), 14) +
                     padLeft(fixed(e.gain, 6), 11) + padLeft(fixed(e.phase, 3), 9) +
                     pad(e.accepted ? "yes" : "no", 8) + values);
  }
}

// Every interpretation, the superseded ones too, each saying which one replaced it.
void printInterpretations(const std::vector<Interpretation>& list, bool fromLab, bool csv,
                          std::ostream& out) {
  // supersededBy is the number of the replacing interpretation, with 0 for none.
  // interpretationCsvRow reads it the same way and leaves its field empty on 0.
  auto stands = [](const Interpretation& i) {
    return i.supersededBy ? "superseded by #" + std::to_string(i.supersededBy) : "standing";
  };
  if (csv) {
    csvRow(out, interpretationCsvHead(fromLab));
    for (const Interpretation& i : list) csvRow(out, interpretationCsvRow(i, fromLab));
    return;
  }
  endLine(out, instrumentCell(fromLab, "Instrument") + pad("#", 4) + pad("When (UTC)", 24) +
                   pad("Name", 10) + pad("System", 10) + pad("Kind", 8) + pad("Steps", 14) +
                   padLeft("N", 3) + padLeft("Dec", 6) + padLeft("Inc", 6) + padLeft("MAD", 5) +
                   padLeft("DANG", 5) + "State");
  for (const Interpretation& i : list) {
    endLine(out, instrumentCell(fromLab, i.instrument) + pad(std::to_string(i.id), 4) +
                     pad(i.at, 24) + pad(i.specimen, 10) + pad(coordinateSystemName(i.system), 10) +
                     pad(fitKindName(i.kind), 8) + pad(i.firstNote + ".." + i.lastNote, 14) +
                     padLeft(std::to_string(i.n), 3) + padLeft(fixed(i.dec, 1), 6) +
                     padLeft(fixed(i.inc, 1), 6) + padLeft(fixed(i.mad, 1), 5) +
                     padLeft(fixed(i.dang, 1), 5) + stands(i));
    // Free text has no column to fit, so it goes on an indented line of its own under the row; an
    // empty comment adds no line.
    if (!i.comment.empty()) endLine(out, "    " + i.comment);
  }
}

// What the lab holds of the selection, listed as a folder's journal is: 0, 1 for nothing,
// 2 for a lab that cannot be read.
int listLab(const Options& o, std::ostream& out, std::ostream& err) {
  const char* command = "tarvo journal";
  std::size_t count = 0;
  if (o.calibrations) {
    // A missing list is a failed read and ends with 2 at once. An empty list is a read that found
    // nothing: it prints no heading and falls through to status 1. The two branches below keep the
    // same distinction.
    auto list = labInstrumentHistory(o.lab, o.filter, command, err);
    if (!list) return 2;
    count = list->size();
    if (count) printInstrument(*list, true, o.csv, out);
  } else if (o.interpretations) {
    auto list = labInterpretations(o.lab, o.filter, true, command, err);
    if (!list) return 2;
    count = list->size();
    if (count) printInterpretations(*list, true, o.csv, out);
  } else {
    std::vector<SpecimenDetail> details;
    const bool named = !o.filter.specimen.empty();
    auto list = labSpecimens(o.lab, o.filter, command, err, named ? &details : nullptr);
    if (!list) return 2;
    count = list->size();
    std::function<SpecimenDetail(std::size_t)> detail;
    // Entry n of `details` has to belong to entry n of the list, since the printer uses one index
    // for both. The function refers to a local vector, so it must not outlive this block.
    if (named) detail = [&details](std::size_t n) { return details[n]; };
    if (count) printSpecimens(*list, true, detail, o.csv, out);
  }
  if (count == 0) {
    err << "tarvo journal: nothing matched\n";
    return 1;
  }
  return 0;
}

}  // namespace

// The names match interpretationCsvRow by position alone: eighteen in each, with the instrument
// put in front of both under the same flag.
std::vector<std::string> interpretationCsvHead(bool fromLab) {
  std::vector<std::string> head = {
      "id",    "at",       "specimen", "data_file", "system",        "kind",
      "first", "last",     "n",        "dec",       "inc",           "mad",
      "dang",  "step_min", "step_max", "step_unit", "superseded_by", "comment"};
  if (fromLab) head.insert(head.begin(), "instrument");
  return head;
}

// The fields are returned raw, neither escaped nor quoted; csvRow does that when it writes them.
// Unknown numbers become empty: a DANG of 2.25 with no step range, superseded by number 2, runs
// "2.25,,,,2,".
std::vector<std::string> interpretationCsvRow(const Interpretation& i, bool fromLab) {
  std::vector<std::string> row = {std::to_string(i.id),
                                  i.at,
                                  i.specimen,
                                  i.dataFile,
                                  coordinateSystemName(i.system),
                                  fitKindName(i.kind),
                                  i.firstNote,
                                  i.lastNote,
                                  std::to_string(i.n),
                                  exact(i.dec),
                                  exact(i.inc),
                                  exact(i.mad),
                                  exact(i.dang),
                                  exact(i.stepMin),
                                  exact(i.stepMax),
                                  i.stepUnit,
                                  i.supersededBy ? std::to_string(i.supersededBy) : "",
                                  i.comment};
  if (fromLab) row.insert(row.begin(), i.instrument);
  return row;
}

// Quotes inside a quoted field are doubled, so 10,"AF" becomes "10,""AF""". Other text, the empty
// string included, is returned unchanged. Control characters pass through, so escaping is the
// caller's part.
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// The first literal is made a std::string so that the journal's file name can be joined on with +.
// The text goes to standard output for --help and to standard error after a refusal.
std::string journalUsageText() {
  return std::string(
             "usage: tarvo journal [--since DATE] [--specimen NAME] [--calibrations | "
             "--interpretations]\n"
             "                     [--csv] [--lab URL [--instrument NAME]] [--help]\n"
             "Lists the measurement journal of the current folder (") +
         kJournalFileName +
         "), read only.\n"
         "  --since DATE     only entries from DATE on (YYYY-MM-DD, UTC)\n"
         "  --specimen NAME  only specimens of this name, each with its readings (any case)\n"
         "  --calibrations   the calibrations and holder corrections in time order, not the\n"
         "                   specimens\n"
         "  --interpretations the fits kept by tarvo fit --save, oldest first, each standing or\n"
         "                   superseded by a later one of the same specimen and system\n"
         "  --csv            the same as comma-separated values (RFC 4180)\n"
         "  --lab URL        the same from every instrument in the lab database URL (a\n"
         "                   PostgreSQL URI or service name, as tarvo lab takes it), each\n"
         "                   row led by its instrument\n"
         "  --instrument NAME  with --lab: that instrument's only\n"
         "  --help           this text\n"
         "After the list, on stderr, how many rows the labs this journal was pushed to do\n"
         "not hold yet (tarvo lab push).\n"
         "Exit status: 0 when something was listed; 1 when nothing matched; 2 for bad\n"
         "usage, no journal in this folder, or a file that cannot be read as a journal\n"
         "(or a lab that cannot be read).\n";
}

int runJournalCommand(const std::vector<std::string>& args, const std::string& hostFolder,
                      std::ostream& terminalOut, std::ostream& terminalErr) {
  // The streams are wrapped before the first word is written, and from here on the printers and
  // helpers are handed the wrappers, not the terminal's streams.
  EscapingStream out(terminalOut), err(terminalErr);
  std::string error;
  std::optional<Options> o = parse(args, error);
  if (!o) {
    // The message can quote an argument back, so it is escaped as stored text is.
    err << "tarvo journal: " << escapeText(error) << "\n" << journalUsageText();
    return 2;
  }
  if (o->help) {
    out << journalUsageText();
    return 0;
  }
  // A lab listing ends here: the folder is not looked at, and no line about rows still to be
  // pushed follows.
  if (!o->lab.url.empty()) return listLab(*o, out, err);
  FolderJournal opened =
      openFolderJournal(hostFolder, "tarvo journal", "no journal in this folder", err);
  if (!opened.journal) return opened.status;
  // Borrowed from `opened`, which has to stay in scope for as long as j and the detail function
  // below are used.
  Journal& j = *opened.journal;
  std::size_t count;
  if (o->calibrations) {
    std::vector<InstrumentEntry> list = j.instrumentHistory(o->filter);
    count = list.size();
    if (count) printInstrument(list, false, o->csv, out);
  } else if (o->interpretations) {
    std::vector<Interpretation> list = j.interpretations(o->filter, true);
    count = list.size();
    if (count) printInterpretations(list, false, o->csv, out);
  } else {
    std::vector<SpecimenSummary> list = j.specimens(o->filter);
    count = list.size();
    std::function<SpecimenDetail(std::size_t)> detail;
    // Readings are fetched only when a specimen was named. The function holds the journal and the
    // list by reference and reads by row id while the table is being printed, so both must live
    // until printSpecimens returns.
    if (!o->filter.specimen.empty())
      detail = [&j, &list](std::size_t n) {
        RowId id = list[n].id;
        return SpecimenDetail{j.readings(id), j.positionTries(id), j.specimenCheck(id)};
      };
    if (count) printSpecimens(list, false, detail, o->csv, out);
  }
  // Asked before the read error is tested, so that a failure in this read also turns the status
  // into 2.
  if (std::string backlog = labBacklogLine(j); !backlog.empty())
    err << "tarvo journal: " << escapeText(backlog) << "\n";
  // Tested after the printing because the readings are fetched during it. Rows already written
  // stay on `out` although the status is 2. The test also stands ahead of the count, so a failed
  // read that yields no rows is not reported as "nothing matched".
  if (!j.readError().empty()) {
    err << "tarvo journal: " << escapeText(j.readError()) << "\n";
    return 2;
  }
  if (count == 0) {
    err << "tarvo journal: nothing matched\n";
    return 1;
  }
  return 0;
}

}  // namespace tarvo
