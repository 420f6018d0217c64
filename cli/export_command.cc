/*
 * Writes measurement results as CSV from data files, the folder's journal or a lab database, and
 * hands the MagIC format to its own command. The CSV path gathers the options, refuses
 * combinations that do not fit together, then runs one row source. That source pushes a header and
 * rows into a CsvSink, which passes them on in chunks to a file writer or to standard output, and
 * returns 0, 1 or 2. Only a 0 leads to the last finish() and the commit, so a failed export does
 * not replace an existing file.
 */
#include "cli/export_command.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "cli/data_file_source.h"
#include "cli/export_magic.h"
#include "cli/folder_journal.h"
#include "cli/journal_command.h"
#include "cli/lab_source.h"
#include "instrument/specimen_name.h"
#include "journal/journal.h"
#include "output/record_readers.h"
#include "output/record_steps.h"
#include "platform/command_line.h"
#include "platform/file_io.h"
#include "text/escape_text.h"
#include "text/number_text.h"

namespace tarvo {

// Goes to `out` when asked for and to `err` after some usage faults, directly behind the message,
// so each message must end its own line first.
std::string exportHelpText() {
  return "Usage: tarvo export csv FILE [SOURCE...] [--readings | --interpretations]\n"
         "                         [--record-fields] [--specimen NAME]\n"
         "                         [--since DATE] [--lab URL [--instrument NAME]] [--force]\n"
         "       tarvo export magic OUTDIR [SOURCE...] [options]  (see tarvo export magic --help)\n"
         "Writes FILE as plain CSV with a header row, every value at full precision; FILE\n"
         "\"-\" writes to standard output. FILE is written under a temporary name and renamed\n"
         "at the end; an existing FILE is refused unless --force.\n"
         "\n"
         "The magnetization is in A/m, as the header says: x, y, z and the modulus.\n"
         "SOURCE: data files (.TK4), one row per record: name, note, the magnetization from\n"
         "the record's mantissas and exponent, then the angles, P1-P4 and the precision as\n"
         "written. Without a SOURCE: this folder's journal, one row per saved step at full\n"
         "precision: the magnetization, precision, deviation, directions.\n"
         "  --record-fields  every field as the record holds it instead (data files only):\n"
         "                   x, y, z are mantissas on the exponent column\n"
         "  --specimen NAME  that specimen only (any case)\n"
         "  --lab URL        the lab database URL (docs/LAB.md) instead of the journal, with\n"
         "                   --readings or --interpretations too, each row led by the\n"
         "                   instrument it came from\n"
         "  --instrument NAME  with --lab: that instrument's rows only\n"
         "  --since DATE     saved (or, with --readings, started) on or after DATE,\n"
         "                   YYYY-MM-DD or a longer time prefix (journal only)\n"
         "  --readings  one row per position reading instead (journal or lab): the reply, the\n"
         "              components before and after the holder correction, and whether it\n"
         "              was stored.\n"
         "  --interpretations  one row per fit kept by tarvo fit --save instead (journal\n"
         "              or lab): specimen, system, kind, steps, Dec, Inc, MAD, DANG, the\n"
         "              treatment range, the comment, and the later fit that superseded it.\n"
         "\n"
         "Exit status: 0 FILE was written; 1 nothing to export (no results); 2 bad usage,\n"
         "a SOURCE that is no data file, no journal or an unreadable one, or FILE could\n"
         "not be written.\n";
}

namespace {

// Empty strings in `filter` and `lab` stand for options that were not given. Empty `sources`
// select the journal, or the lab when its URL is set.
struct Options {
  std::string file;
  std::vector<std::string> sources;
  bool readings = false;
  bool interpretations = false;
  bool force = false;
  bool recordFields = false;
  JournalFilter filter;
  LabSource lab;
};

// An absent value becomes an empty cell, which keeps it apart from a measured 0.
std::string exact(const std::optional<double>& v) {
  if (!v) return "";
  return shortestText(*v);
}

// Where the rows go: they gather in a buffer handed on every 64 kB, so an export of any
// length holds one buffer. What is still in it at the end goes with finish(); an export
// that finds nothing to write hands on nothing.
class CsvSink {
 public:
  explicit CsvSink(std::function<bool(std::string_view)> out) : out_(std::move(out)) {}
  // Every CSV row goes out here: its text keeps the data, with control bytes escaped.
  void row(const std::vector<std::string>& fields) {
    // Escaping comes before quoting: a line break inside a field is visible text by the time
    // csvField() sees it, so a row stays on one line.
    for (std::size_t i = 0; i < fields.size(); ++i)
      buffer_ += (i ? "," : "") + csvField(escapeText(fields[i]));
    buffer_ += "\r\n";
    // The size is tested after a whole row, so a chunk may exceed 64 kB by part of a row, but no
    // row is split between two writes. A failed write is not reported here; ok_ keeps it for the
    // last finish().
    if (buffer_.size() >= kChunk) finish();
  }
  bool finish() {
    // Once a write has failed, no later one is tried, but the buffer is still emptied, so a long
    // export does not pile up in memory. The owner has to call this at the end, even if row() has
    // flushed before, to send the rest and to learn whether every write worked.
    ok_ = ok_ && out_(buffer_);
    buffer_.clear();
    return ok_;
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  std::function<bool(std::string_view)> out_;
  std::string buffer_;
  bool ok_ = true;
};

// A mantissa on an exponent in A/m; dividing by an exact power of ten rounds once.
double amPerM(double mantissa, double exponent) {
  // amPerM(1.5, -3) is 1.5 / 1000 = 0.0015. Multiplying by 10^-3 instead would round twice, as a
  // double cannot hold that factor exactly. Powers of ten are exact up to 10^22.
  return exponent < 0 ? mantissa / std::pow(10.0, -exponent) : mantissa * std::pow(10.0, exponent);
}

// Both header builders use these four names, so the row builders must give x, y, z and the modulus
// in this order.
const char* kMagnetizationHead[] = {"x (A/m)", "y (A/m)", "z (A/m)", "modulus (A/m)"};

// The record's row in A/m: name, note, the vector and its modulus, then the other fields as
// written; the vector empty when a field of it holds no number.
std::vector<std::string> recordRowInAm(const std::string& record, int number,
                                       const std::string& path) {
  const std::vector<RecordField>& fields = recordFields();
  std::vector<std::string> row = {path, std::to_string(number), fieldText(record, fields[0]),
                                  fieldText(record, fields[1])};
  SavedStep s = stepOfRecord(record, number, path);
  // A negative index means that no field was unreadable. A bad field behind the exponent, such as
  // an angle, leaves the vector usable; one at or before the exponent empties all four
  // magnetization cells.
  const bool readable =
      s.unreadableField < 0 || s.unreadableField > static_cast<int>(RecordFieldId::Exponent);
  // The modulus is worked out here from the three components, whereas stepRow() writes the one
  // saved with the step. Mantissas 3, 0 and 4 on exponent -3 give 0.003, 0, 0.004 and a modulus of
  // 0.005.
  double sum = 0;
  // Computed from the record's rounded fields, so to the digits they hold.
  for (int i = 0; i < 3; ++i) {
    double v = amPerM(s.mantissa[static_cast<std::size_t>(i)], s.exponent);
    sum += v * v;
    row.push_back(readable ? generalText(v, 6) : "");
  }
  row.push_back(readable ? generalText(std::sqrt(sum), 6) : "");
  // Starting here passes over the mantissas and the exponent, which the A/m cells replace.
  // recordRows() starts its header names at the same field; if only one of the two moved, the
  // columns would shift against their names.
  for (std::size_t i = static_cast<std::size_t>(RecordFieldId::SpecimenAngle1); i < fields.size();
       ++i)
    row.push_back(fieldText(record, fields[i]));
  return row;
}

// 0, or 2 with a message for a source that is no data file. `asWritten`: every field as
// the record holds it (the vector as mantissas beside the exponent), else in A/m.
int recordRows(const std::vector<std::string>& sources, const std::string& specimen, bool asWritten,
               CsvSink& csv, std::ostream& err) {
  // Path and record number lead both layouts, so that rows from several sources can be told apart.
  std::vector<std::string> head = {"file", "record"};
  if (asWritten) {
    for (const RecordField& f : recordFields()) head.push_back(f.name);
  } else {
    head.insert(head.end(), {"name", "note"});
    head.insert(head.end(), std::begin(kMagnetizationHead), std::end(kMagnetizationHead));
    for (std::size_t i = static_cast<std::size_t>(RecordFieldId::SpecimenAngle1);
         i < recordFields().size(); ++i)
      head.push_back(recordFields()[i].name);
  }
  csv.row(head);
  for (const std::string& path : sources) {
    // A source that cannot be read ends the export at once, even when rows of earlier sources are
    // already in the sink. The caller then leaves the file uncommitted.
    std::optional<DataFileRecords> read = readDataFileSource(path, path, "tarvo export", err);
    if (!read) return 2;
    const DataFileRecords& file = *read;
    // A torn tail is no failure: the whole records before it are exported and the status stays 0.
    if (file.tornTail > 0)
      err << "tarvo export: " << escapeText(path) << ": the last record is cut short ("
          << file.tornTail << " bytes): left out\n";
    // The number counts each record in the file, including those the specimen filter skips. If
    // only records 1 and 3 match, the rows carry 1 and 3, which still finds them in the source.
    for (std::size_t n = 0; n < file.records.size(); ++n) {
      if (!specimen.empty() &&
          !sameSpecimenName(fieldText(file.records[n], recordFields()[0]), specimen))
        continue;
      if (!asWritten) {
        csv.row(recordRowInAm(file.records[n], static_cast<int>(n + 1), path));
        continue;
      }
      std::vector<std::string> row = {path, std::to_string(n + 1)};
      for (const RecordField& f : recordFields()) row.push_back(fieldText(file.records[n], f));
      csv.row(row);
    }
  }
  return 0;
}

// The order is that of the entries in a step's dec and inc: stepRow() writes index 0 to 3 under
// these names.
const char* kSystems[] = {"specimen", "geographic", "tilt", "full"};

// The header of the saved steps' rows; from a lab, led by the instrument.
std::vector<std::string> stepHead(bool fromLab) {
  // stepRow() fills the same columns in the same order, so a column added here needs its cell
  // there. The instrument is put in front afterwards, which leaves the order of the others the
  // same for journal and lab.
  std::vector<std::string> head = {"specimen_id", "saved_at",  "name",
                                   "note",        "positions", "volume"};
  if (fromLab) head.insert(head.begin(), "instrument");
  head.insert(head.end(), std::begin(kMagnetizationHead), std::end(kMagnetizationHead));
  head.insert(head.end(), {"precision", "deviation"});
  for (const char* sys : kSystems) {
    head.push_back(std::string("dec_") + sys);
    head.push_back(std::string("inc_") + sys);
  }
  head.push_back("data_file");
  head.push_back("record");
  return head;
}

// Gives one cell per column of stepHead(); `fromLab` must be the same in both calls, or each cell
// lands one column off.
std::vector<std::string> stepRow(const SavedStep& s, bool fromLab) {
  // The journal knows every one of these: none is left empty.
  std::vector<std::string> row = {std::to_string(s.journalSpecimen),
                                  s.savedAt.value_or(""),
                                  s.name,
                                  s.note,
                                  std::to_string(s.positions.value_or(0)),
                                  exact(s.volume),
                                  exact(amPerM(s.mantissa[0], s.exponent)),
                                  exact(amPerM(s.mantissa[1], s.exponent)),
                                  exact(amPerM(s.mantissa[2], s.exponent)),
                                  exact(amPerM(s.modulus.value_or(0), s.exponent)),
                                  exact(s.precision),
                                  exact(s.deviation)};
  if (fromLab) row.insert(row.begin(), s.instrument);
  // Dec and Inc alternate as in the header, one pair for each entry of kSystems. The bound 4 has
  // to follow if that list grows.
  for (int i = 0; i < 4; ++i) {
    row.push_back(exact(s.dec[i]));
    row.push_back(exact(s.inc[i]));
  }
  row.push_back(s.dataFile);
  row.push_back(std::to_string(s.record));
  return row;
}

// These are the columns readingRows() fills, in its order. This is the journal's form; the lab's
// is a copy led by the instrument.
const std::vector<std::string> kReadingHead = {
    "specimen_id", "name",     "note",     "reading_id", "at",      "position", "repetition",
    "range",       "before_1", "before_2", "after_1",    "after_2", "stored",   "reply"};

// A specimen's readings, one row each, full precision; from a lab led by the instrument.
std::size_t readingRows(const SpecimenSummary& s, const std::vector<StoredReading>& readings,
                        bool fromLab, CsvSink& csv) {
  // The specimen's id, name and note are repeated on each row, so a row can be understood alone.
  // Readings that were not stored are listed as well, with 0 in their column. The count returned
  // lets the callers notice a selection without readings.
  for (const StoredReading& r : readings) {
    const ReadingEvent& e = r.reading;
    std::vector<std::string> row = {std::to_string(s.id),
                                    s.name,
                                    s.note,
                                    std::to_string(r.id),
                                    r.at,
                                    std::to_string(e.position),
                                    std::to_string(e.repetition),
                                    e.range ? std::to_string(*e.range) : "",
                                    exact(e.before1),
                                    exact(e.before2),
                                    exact(e.after1),
                                    exact(e.after2),
                                    e.stored ? "1" : "0",
                                    e.reply};
    if (fromLab) row.insert(row.begin(), s.instrument);
    csv.row(row);
  }
  return readings.size();
}

// The header is taken by value, so the insertion changes a copy and kReadingHead stays as it is.
std::vector<std::string> ledByInstrument(std::vector<std::string> head) {
  head.insert(head.begin(), "instrument");
  return head;
}

// 0, 1 when the lab holds nothing of the selection, 2 when it cannot be read.
int labRows(const LabSource& lab, const JournalFilter& filter, bool readings, bool interpretations,
            CsvSink& csv, std::ostream& err) {
  const char* command = "tarvo export";
  std::size_t rows = 0;
  if (interpretations) {
    auto list = labInterpretations(lab, filter, true, command, err);
    if (!list) return 2;
    // The header goes out only if a row follows, so an empty result leaves the sink untouched.
    if (!list->empty()) csv.row(interpretationCsvHead(true));
    for (const Interpretation& i : *list) csv.row(interpretationCsvRow(i, true));
    rows = list->size();
  } else if (readings) {
    std::vector<SpecimenDetail> details;
    // `details` is filled beside the list: entry n holds the readings of specimen n, which is why
    // the loop below walks both with one index.
    auto list = labSpecimens(lab, filter, command, err, &details);
    if (!list) return 2;
    // The header is written before it is known whether there are readings. If there are none, it
    // is still in the sink's buffer when status 1 comes back, and the caller then never finishes
    // the sink, so nothing goes out.
    csv.row(ledByInstrument(kReadingHead));
    for (std::size_t n = 0; n < list->size(); ++n)
      rows += readingRows((*list)[n], details[n].readings, true, csv);
  } else {
    auto saved = labSavedSteps(lab, filter, command, err);
    if (!saved) return 2;
    if (!saved->empty()) csv.row(stepHead(true));
    for (const SavedStep& s : *saved) csv.row(stepRow(s, true));
    rows = saved->size();
  }
  // The instrument narrows the selection just as the filter's name and date do, so the message
  // takes all three into account. The journal's version has only the filter to look at.
  if (rows == 0) {
    err << "tarvo export: the lab holds no "
        << (interpretations ? "interpretations"
            : readings      ? "readings"
                            : "saved results")
        << (filter.specimen.empty() && filter.since.empty() && lab.instrument.empty()
                ? ""
                : " of that selection")
        << "\n";
    return 1;
  }
  return 0;
}

// 0, 1 when there is nothing to export, 2 for no journal or one that cannot be read.
int journalRows(const std::string& hostFolder, bool readings, const JournalFilter& filter,
                CsvSink& csv, std::ostream& err) {
  FolderJournal opened =
      openFolderJournal(hostFolder, "tarvo export", "no journal in this folder", err);
  // Without a journal, the status that came with the attempt to open it is passed on unchanged.
  if (!opened.journal) return opened.status;
  Journal& j = *opened.journal;
  // The specimens are listed only for readings; saved steps need no list, as they are visited one
  // by one below.
  std::vector<SpecimenSummary> list =
      readings ? j.specimens(filter) : std::vector<SpecimenSummary>{};
  // An empty list can mean that nothing matched or that the read failed. readError() tells the two
  // apart, so it is asked after each read.
  if (!j.readError().empty()) {
    err << "tarvo export: " << escapeText(j.readError()) << "\n";
    return 2;
  }
  std::size_t rows = 0;
  if (readings) {
    csv.row(kReadingHead);
    for (const SpecimenSummary& s : list) {
      rows += readingRows(s, j.readings(s.id), false, csv);
      // Asked inside the loop, so that a failed read stops the export before the next specimen
      // instead of passing for one without readings.
      if (!j.readError().empty()) {
        err << "tarvo export: " << escapeText(j.readError()) << "\n";
        return 2;
      }
    }
  } else {
    csv.row(stepHead(false));
    // Each step goes straight to the sink, so the rows need not be gathered in memory first. A
    // read that breaks off partway leaves its earlier rows in the sink; the test after the visit
    // turns that into status 2.
    j.forEachSavedStep(filter, [&](const SavedStep& s) {
      csv.row(stepRow(s, false));
      ++rows;
    });
    if (!j.readError().empty()) {
      err << "tarvo export: " << escapeText(j.readError()) << "\n";
      return 2;
    }
  }
  // This has to come after the read errors have been ruled out: a failed read can also give 0 rows
  // and would be reported as an empty journal.
  if (rows == 0) {
    err << "tarvo export: the journal holds no " << (readings ? "readings" : "saved results")
        << (filter.specimen.empty() && filter.since.empty() ? "" : " of that selection") << "\n";
    return 1;
  }
  return 0;
}

// 0, 1 when the journal keeps none, 2 for a journal that cannot be read.
int interpretationRows(const std::string& hostFolder, const JournalFilter& filter, CsvSink& csv,
                       std::ostream& err) {
  FolderJournal opened =
      openFolderJournal(hostFolder, "tarvo export", "no journal in this folder", err);
  if (!opened.journal) return opened.status;
  // The whole list is fetched before the sink gets its first row, so both a read error and an
  // empty result return with nothing written.
  std::vector<Interpretation> list = opened.journal->interpretations(filter, true);
  if (!opened.journal->readError().empty()) {
    err << "tarvo export: " << escapeText(opened.journal->readError()) << "\n";
    return 2;
  }
  if (list.empty()) {
    err << "tarvo export: the journal keeps no interpretations"
        << (filter.specimen.empty() && filter.since.empty() ? "" : " of that selection") << "\n";
    return 1;
  }
  csv.row(interpretationCsvHead(false));
  for (const Interpretation& i : list) csv.row(interpretationCsvRow(i, false));
  return 0;
}

// Bad usage is refused before a source is read or the output is opened, so it leaves nothing
// behind. `args` are the words after "csv".
int exportCsv(const std::vector<std::string>& args, const std::string& hostFolder,
              std::ostream& out, std::ostream& err) {
  ParsedOptions parsed = parseOptions(args,
                                      {{"--specimen", true},
                                       {"--since", true},
                                       {"--readings"},
                                       {"--interpretations"},
                                       {"--force"},
                                       {"--record-fields"},
                                       {"--lab", true},
                                       {"--instrument", true}},
                                      {.positionals = true, .attachedValues = false});
  Options o;
  std::vector<std::string> words;
  // What comes before a refused argument is read first: its faults come first.
  for (const GivenOption& g : parsed.options) {
    // An entry without an option name is a plain word. The first becomes FILE and the others
    // become the sources, so their order matters.
    if (g.name.empty()) {
      if (g.value.empty()) {
        err << "tarvo export: an empty name\n";
        return 2;
      }
      words.push_back(g.value);
    } else if (g.name == "--specimen" || g.name == "--since") {
      if (g.value.empty()) {
        err << "tarvo export: " << g.name << " needs a value\n";
        return 2;
      }
      (g.name == "--specimen" ? o.filter.specimen : o.filter.since) = g.value;
    } else if (g.name == "--lab" || g.name == "--instrument") {
      (g.name == "--lab" ? o.lab.url : o.lab.instrument) = g.value;
    } else if (g.name == "--readings") {
      o.readings = true;
    } else if (g.name == "--record-fields") {
      o.recordFields = true;
    } else if (g.name == "--interpretations") {
      o.interpretations = true;
    } else {
      // Of the options declared above only --force is left here. A flag added to that list needs
      // its own branch, or it would act as --force and allow an existing file to be replaced.
      o.force = true;
    }
  }
  if (parsed.error == OptionError::MissingValue) {
    err << "tarvo export: " << parsed.name << " needs a value\n";
    return 2;
  }
  if (parsed.error != OptionError::None) {
    err << "tarvo export: unknown option " << escapeText(parsed.argument) << "\n"
        << exportHelpText();
    return 2;
  }
  if (words.empty()) {
    err << "tarvo export: no FILE given\n" << exportHelpText();
    return 2;
  }
  o.file = words[0];
  o.sources.assign(words.begin() + 1, words.end());
  // The checks from here on stop combinations in which one choice would be dropped without a word.
  // The row source is chosen in a fixed order, lab, interpretations, journal, data files, so --lab
  // together with a SOURCE would otherwise export the lab and ignore the file.
  if (o.readings && o.interpretations) {
    err << "tarvo export: give --readings or --interpretations, not both\n";
    return 2;
  }
  if (o.interpretations && !o.sources.empty()) {
    err << "tarvo export: --interpretations reads the journal only; give no SOURCE with it\n";
    return 2;
  }
  if (o.readings && !o.sources.empty()) {
    err << "tarvo export: --readings reads the journal only; give no SOURCE with it\n";
    return 2;
  }
  if (!o.lab.url.empty() && !o.sources.empty()) {
    err << "tarvo export: --lab reads the lab database; give no SOURCE with it\n";
    return 2;
  }
  if (!o.lab.instrument.empty() && o.lab.url.empty()) {
    err << "tarvo export: --instrument goes with --lab\n";
    return 2;
  }
  if (o.recordFields && o.sources.empty()) {
    err << "tarvo export: --record-fields writes data-file records; give a SOURCE with it\n";
    return 2;
  }
  if (!o.filter.since.empty() && !o.sources.empty()) {
    err << "tarvo export: data records hold no date; --since reads the journal only\n";
    return 2;
  }
  std::error_code ec;
  // The error_code form does not throw and gives false when the path cannot be examined; such a
  // path goes on to the writer, and a failure there is reported at the commit.
  if (o.file != "-" && !o.force && std::filesystem::exists(o.file, ec)) {
    err << "tarvo export: " << escapeText(o.file) << " exists; --force replaces it\n";
    return 2;
  }
  // It stays empty for "-", which is how the code below tells standard output from a file. It is
  // declared ahead of the sink because the sink's function uses it by reference throughout the
  // export.
  std::optional<AtomicFileWriter> file;
  if (o.file != "-") file.emplace(o.file);
  CsvSink csv([&](std::string_view bytes) {
    if (file) return file->write(bytes);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return true;
  });
  int status =
      !o.lab.url.empty()  ? labRows(o.lab, o.filter, o.readings, o.interpretations, csv, err)
      : o.interpretations ? interpretationRows(hostFolder, o.filter, csv, err)
      : o.sources.empty() ? journalRows(hostFolder, o.readings, o.filter, csv, err)
                          : recordRows(o.sources, o.filter.specimen, o.recordFields, csv, err);
  // Leaving here skips the commit, so chunks already written do not reach the target name. On
  // standard output, chunks that have been passed on cannot be taken back.
  if (status != 0) return status;
  // The rest must be sent before the commit, or the last rows would be missing; for an export
  // below 64 kB this is the only write. The result also covers chunks sent earlier, so one failed
  // write anywhere prevents the commit.
  bool written = csv.finish();
  if (!file) return 0;
  if (!written || !file->commit()) {
    err << "tarvo export: " << escapeText(o.file) << ": cannot be written\n";
    return 2;
  }
  // The name is printed only once the file is in place. With "-" the function has returned by now,
  // so this line cannot end up among the CSV rows.
  out << escapeText(o.file) << "\n";
  return 0;
}

}  // namespace

int runExportCommand(const std::vector<std::string>& args, const std::string& hostFolder,
                     std::ostream& terminalOut, std::ostream& terminalErr) {
  EscapingStream out(terminalOut), err(terminalErr);
  if (args.empty()) {
    err << "tarvo export: no format given\n" << exportHelpText();
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    out << exportHelpText();
    return 0;
  }
  if (args[0] == "csv") {
    // Help is looked for among all the words before the options are parsed, so it is given even
    // beside a faulty option, or where --help stands in the place of a value.
    for (const std::string& a : args)
      if (a == "--help" || a == "-h") {
        out << exportHelpText();
        return 0;
      }
    return exportCsv({args.begin() + 1, args.end()}, hostFolder, out, err);
  }
  // No help is looked for on this path: the MagIC command gets every word after its name, --help
  // included, and its status is returned as it is.
  if (args[0] == "magic")
    return runExportMagic({args.begin() + 1, args.end()}, hostFolder, out, err);
  err << "tarvo export: unknown format \"" << escapeText(args[0]) << "\" (csv, magic)\n"
      << exportHelpText();
  return 2;
}

}  // namespace tarvo
