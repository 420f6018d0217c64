/*
 * Checks data files as other programs would read them, or a MagIC contribution against the data
 * model, and sums up the result in the exit status. For data files each line gets a verdict from
 * each reader; these are gathered into a verdict per file, with advice, and the worst status of
 * the files is returned. For MagIC one file, or the single-table files of a folder joined in
 * upload order, goes through the validator and then through the checks for its consumers. Reports
 * go to the output stream and refusals to the error stream, both through an escaping wrapper.
 */
#include "cli/check_command.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>

#include "cli/data_file_source.h"
#include "magic/contribution.h"
#include "magic/magic_consumers.h"
#include "magic/magic_validator.h"
#include "output/record_readers.h"
#include "platform/command_line.h"
#include "platform/file_io.h"
#include "text/escape_text.h"

namespace tarvo {

// Printed for --help and after most usage errors. It states the exit statuses and the readers'
// rules in words, so a change to checkFile, magicVerdictStatus or a reader's rules has to be made
// here as well.
std::string checkHelpText() {
  return "Usage: tarvo check FILE.TK4...\n"
         "       tarvo check --magic PATH\n"
         "Reads each line of each data file as PmagPy, PuffinPlot and Paleomagnetism.org\n"
         "would and prints, per line, what each of them does with it: reads it right, or\n"
         "misreads it (the step it makes of the note, and which direction comes out other\n"
         "than the record's own, by how much), drops it, or rejects the whole file (and\n"
         "why); then, per file, each program's verdict on the file and what to mend so that\n"
         "every program reads it right. An error in one line refuses the whole file where\n"
         "the program does so.\n"
         "\n"
         "The rules, as measured on PmagPy pmagpy-4.4.0 (commit 5ab547be, 2026-07-23;\n"
         "convert_2_magic.jr6_jr6) and Paleomagnetism.org 2.6.0 (commit cc14bb6,\n"
         "2025-11-27; importJR6):\n"
         "  PmagPy rejects the whole file for an empty line anywhere (a trailing one too), a\n"
         "    field that is no number (the precision too: \"****\"), an empty note, and a\n"
         "    note it does not know: it knows NRM (upper case only), A or AD then the AF\n"
         "    level in mT, T or TD then the temperature in C (\"AF20\" is level \"F20\";\n"
         "    \"20\", \"nrm\", \"M10\" name no step). A heating up to 25 C it takes as NRM\n"
         "    (T20, T20.5: right for a step at room temperature, but a specimen with an NRM\n"
         "    record as well then has two NRM steps). Records of the same name and note are\n"
         "    averaged into one. Its geographic direction is the record's own; its specimen\n"
         "    direction is turned by P1 (right for P1 = 12 only); its tilt correction takes\n"
         "    the sample's azimuth and plunge as the bedding, so it is wrong for almost every\n"
         "    record (the MagIC export carries the bedding).\n"
         "  Paleomagnetism.org refuses the whole file for P1 or P3 other than 12, P4 other\n"
         "    than 0 or 90, a precision that fills its four columns (P4 is read from columns\n"
         "    that run into it), and a field that is no number. It skips empty lines, keeps\n"
         "    the note as the step's name, keeps records of the same name and note, and\n"
         "    reads the bedding dip from the lineation trend's columns (57-60), whatever the\n"
         "    trend, 0 included: its tectonic direction is right only where the lineation\n"
         "    trend equals the foliation dip. It takes every specimen as 10 cm3 (said once\n"
         "    per file, it does not change the status).\n"
         "  PuffinPlot (not measured): rejects the whole file for a note that does not\n"
         "    start with N, T, A or M, or whose level (after its leading letters) is no whole\n"
         "    number; drops a record with a field that is no number; skips empty lines.\n"
         "A direction counts as read right within 0.1 degrees.\n"
         "\n"
         "The notes every program reads right: NRM, A<mT> and T<C> with whole levels,\n"
         "e.g. A20, T350.\n"
         "\n"
         "A last line not ended by CR LF (a torn tail) is named and not read; the file then\n"
         "does not pass. A file with no records, or with a line other than an 80-character\n"
         "record or an empty one, is no data file.\n"
         "\n"
         "Exit status: 0 every program reads every record right; 1 some program misreads,\n"
         "drops or rejects something, or a file has a torn tail; 2 bad usage, or a file that\n"
         "cannot be read or is no data file.\n"
         "\n"
         "With --magic, checks a MagIC 3.0 contribution against the data model built into\n"
         "the program: PATH is an upload file, or a folder whose .txt files each hold one\n"
         "table (a file there holding several tables, the folder's upload file, is left\n"
         "out). It prints each finding on a line (table, data row counted from 1, column,\n"
         "why: unknown tables or columns, required columns missing or empty, values not of\n"
         "the column's type or out of its range, values not in a controlled vocabulary,\n"
         "unknown method codes, names not in the table they refer to, duplicated sequence\n"
         "numbers), then how many. Then, as \"warning:\" lines, what Paleomagnetism.org\n"
         "2.6.0 (importMagic, as measured) needs beyond the model: data_model_version 3.0 in\n"
         "the contribution table, a locations table, each measurement row naming its own\n"
         "series (a row naming both LP-DIR-AF and LP-DIR-T is read as AF), treat_temp on an\n"
         "untreated step of a thermal series (else read as -273), and for each specimen a\n"
         "row naming a series (a specimen whose rows carry LP-NO only is not loaded). Known\n"
         "and not avoidable in the file: it shows AF steps in tesla, and turns geographic\n"
         "directions by its own reading of the samples' azimuth and dip (its import of the\n"
         "data file itself reads them right). A warning too: a fit of a specimen both\n"
         "AF-demagnetized and heated, over steps of more than one treatment: the model\n"
         "holds one meas_step_unit per row, so the fit is given no step range and no\n"
         "reader can tell which steps it used.\n"
         "Exit status: 0 valid, no warnings; 1 findings; 2 bad usage, or a PATH that cannot\n"
         "be read or holds no contribution; 3 valid, with warnings only. tarvo export magic\n"
         "gives the same status for what it writes.\n";
}

// Counts take an s except for 1: two findings and one warning give "2 findings, 1 warning".
// Without findings the contribution is called valid even when there are warnings, which agrees
// with status 3.
std::string magicVerdictText(std::size_t findings, std::size_t warnings) {
  auto count = [](std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  if (findings == 0 && warnings == 0)
    return "no findings, a valid MagIC " + magicDataModel().version() + " contribution";
  if (findings == 0)
    return "no findings, a valid MagIC " + magicDataModel().version() + " contribution; " +
           count(warnings, "warning");
  // Each warning names whom it concerns: a reader, or the data model itself.
  return count(findings, "finding") + (warnings == 0 ? "" : ", " + count(warnings, "warning"));
}

// Findings outweigh warnings: 2 findings and 5 warnings give 1, while 5 warnings alone give 3.
// Status 2 is left to bad usage and unreadable input, which never get this far.
int magicVerdictStatus(std::size_t findings, std::size_t warnings) {
  if (findings > 0) return 1;
  return warnings > 0 ? 3 : 0;
}

namespace {

// Far beyond any data file the program writes (1000 records).

std::string padded(const std::string& s, std::size_t width) {
  // A text that fills the width or exceeds it still gets one blank, so the next column cannot run
  // into it; "abc" at width 5 gets two.
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// What a reader's verdict on one line says, after the reader's name.
std::string recordLine(const ReaderVerdict& v, const FileVerdict& file, int line) {
  std::string text;
  if (file.rejectedAt != 0 && file.rejectedAt != line)
    text = "not read, the whole file is rejected at line " + std::to_string(file.rejectedAt) +
           "; alone it ";
  text += verdictText(v.verdict);
  // The step is named only where the reader makes one of the note; a rejecting line has none to
  // show.
  if (v.verdict != Verdict::RejectsFile && v.step.kind != StepKind::None)
    text += " as " + stepText(v.step);
  if (!v.how.empty()) text += ": " + v.how;
  return text;
}

// 0 when every reader reads every record right, else 1.
int checkFile(const std::string& path, const DataFileRecords& file, std::ostream& out) {
  const std::vector<Reader>& readers = analysisReaders();
  std::size_t width = 0;
  // The longest name plus 2, so each verdict starts in the same column with at least two blanks
  // before it.
  for (const Reader& r : readers) width = std::max(width, r.name.size() + 2);
  // Indexed by line and then by reader, in the order of analysisReaders; the file verdicts have
  // one element per reader in that same order.
  std::vector<std::vector<ReaderVerdict>> verdicts = checkRecords(file.records);
  std::vector<FileVerdict> files = fileVerdicts(verdicts);
  // Empty lines stay among the records as empty strings, which keeps index n + 1 equal to the line
  // number in the file. They are counted apart so that the record totals leave them out.
  std::size_t empty =
      static_cast<std::size_t>(std::count(file.records.begin(), file.records.end(), std::string()));
  std::size_t records = file.records.size() - empty;
  out << escapeText(path) << ": " << records << " record" << (records == 1 ? "" : "s");
  if (empty > 0) out << " and " << empty << " empty line" << (empty == 1 ? "" : "s");
  out << "\n";
  // A torn tail is enough for status 1, even when the lines before it are read right by every
  // reader.
  int status = file.tornTail > 0 ? 1 : 0;
  for (std::size_t n = 0; n < verdicts.size(); ++n) {
    // Fields 0 and 1 are the name and the note. An empty line and a record where both are blank
    // are shown differently, as readers may treat them differently.
    const std::vector<RecordField>& fields = recordFields();
    std::string name = fieldText(file.records[n], fields[0]);
    std::string note = fieldText(file.records[n], fields[1]);
    out << "  line " << n + 1 << "  "
        << (file.records[n].empty()        ? "(empty line)"
            : name.empty() && note.empty() ? "(blank)"
                                           : escapeText(name + " " + note))
        << "\n";
    for (std::size_t k = 0; k < readers.size(); ++k) {
      const ReaderVerdict& v = verdicts[n][k];
      out << "    " << padded(readers[k].name, width)
          << escapeText(recordLine(v, files[k], static_cast<int>(n + 1))) << "\n";
      // One verdict other than ReadsRight, from any reader on any line, settles the status;
      // nothing sets it back to 0.
      if (v.verdict != Verdict::ReadsRight) status = 1;
    }
  }
  // The size counts the empty lines too, so it is the number of the last whole line in the file.
  if (file.tornTail > 0)
    out << "  a torn tail of " << file.tornTail << " bytes after line " << file.records.size()
        << " is not read\n";
  for (std::size_t k = 0; k < readers.size(); ++k) {
    // A rejection is told instead of the counts, because the reader then takes nothing from the
    // file. Otherwise the misread and dropped lines are set against the records without the empty
    // lines.
    const FileVerdict& f = files[k];
    out << "  " << padded(readers[k].name, width);
    if (f.rejectedAt > 0)
      out << "rejects the whole file (line " << f.rejectedAt << ": " << escapeText(f.why) << ")";
    else if (f.misread == 0 && f.dropped == 0)
      out << "reads every record right";
    else
      out << "misreads " << f.misread << ", drops " << f.dropped << " of " << records << " records";
    if (!readers[k].fileRemark.empty()) out << "; " << readers[k].fileRemark;
    out << "\n";
    // What would make it read every record right.
    std::vector<std::string> given;
    // Collects this reader's advice from all the lines; many lines often need the same mending, so
    // distinctAdvice reduces the list before it is printed under the verdict.
    for (const std::vector<ReaderVerdict>& line : verdicts)
      given.insert(given.end(), line[k].advice.begin(), line[k].advice.end());
    for (const std::string& a : distinctAdvice(given))
      out << "  " << std::string(width, ' ') << "to mend: " << escapeText(a) << "\n";
  }
  return status;
}

// Far beyond any table the export writes.
constexpr std::size_t kMagicReadCap = 64u << 20;

// Reads one MagIC text file; false, with the message written, when it is none.
bool readMagicFile(const std::string& path, MagicContribution* into, std::ostream& err) {
  // One byte more than the cap is asked for, so that a file of exactly 67108864 bytes passes and a
  // longer one shows itself by that extra byte without being read whole.
  FileRead read = readFileCapped(path, kMagicReadCap + 1);
  if (read.status != FileRead::Ok) {
    err << "tarvo check: " << escapeText(path) << ": "
        << (read.status == FileRead::Missing      ? "no such file"
            : read.status == FileRead::NotRegular ? "not a regular file"
                                                  : "cannot be read")
        << "\n";
    return false;
  }
  if (read.bytes.size() > kMagicReadCap) {
    err << "tarvo check: " << escapeText(path) << ": too large for a MagIC file\n";
    return false;
  }
  // Holds the parser's reason for the message. The caller's contribution is assigned only after
  // the text has parsed, so on failure it stays as it was.
  std::string why;
  std::optional<MagicContribution> c = readMagicText(read.bytes, &why);
  if (!c) {
    err << "tarvo check: " << escapeText(path) << ": not a MagIC contribution: " << escapeText(why)
        << "\n";
    return false;
  }
  *into = std::move(*c);
  return true;
}

// The tables of a folder's .txt files, in the upload order; nullopt with the message
// written when the folder cannot be listed, a file is no MagIC text or none holds a table.
std::optional<MagicContribution> readMagicFolder(const std::string& path, std::ostream& err) {
  std::error_code ec;
  std::vector<std::string> files;
  // The error code takes the place of exceptions. An error in opening or advancing the iterator
  // ends the loop, and the folder is refused after it rather than checked in part.
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::string ext = it->path().extension().string();
    // Lower case lets .TXT count as well. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which a plain char may have.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (ext == ".txt" && it->is_regular_file(ec)) files.push_back(it->path().string());
  }
  if (ec) {
    err << "tarvo check: " << escapeText(path) << ": the folder cannot be read\n";
    return std::nullopt;
  }
  // A directory is listed in no fixed order; sorting makes the messages and the joined tables come
  // out the same on each run.
  std::sort(files.begin(), files.end());
  MagicContribution all;
  for (const std::string& file : files) {
    MagicContribution one;
    // One file that cannot be read or parsed refuses the whole folder: without its table, names in
    // other tables that refer to it would be reported wrongly.
    if (!readMagicFile(file, &one, err)) return std::nullopt;
    // Such a file is only left out, with a message, and the rest goes on. Joining it would bring
    // in tables that the folder's own files already hold.
    if (one.tables.size() > 1) {
      err << "tarvo check: " << escapeText(file)
          << ": holds several tables, left out (check it on its own)\n";
      continue;
    }
    all.tables.push_back(std::move(one.tables.front()));
  }
  // Reached with an empty folder, and also when every .txt file held several tables and was left
  // out.
  if (all.tables.empty()) {
    err << "tarvo check: " << escapeText(path) << ": holds no MagIC table file (*.txt)\n";
    return std::nullopt;
  }
  // The position in the upload order. A name not in that list gets the list's length and so sorts
  // behind all known tables.
  auto rank = [](const MagicTable& t) {
    const auto* order = std::find(std::begin(kMagicTableOrder), std::end(kMagicTableOrder),
                                  std::string_view(t.name));
    return order - std::begin(kMagicTableOrder);
  };
  // Stable, so that tables of equal rank, such as several with unknown names, keep the order of
  // their file names.
  std::stable_sort(all.tables.begin(), all.tables.end(),
                   [&](const MagicTable& a, const MagicTable& b) { return rank(a) < rank(b); });
  return all;
}

int checkMagic(const std::string& path, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  std::optional<MagicContribution> c;
  // A path that does not exist is no directory either, so it goes to readMagicFile, which writes
  // the message for it.
  if (std::filesystem::is_directory(path, ec)) {
    c = readMagicFolder(path, err);
  } else {
    // The contribution must exist before it can be read into, and is taken away again on failure.
    // Both branches thus end alike: no value means that the message has been written.
    c.emplace();
    if (!readMagicFile(path, &*c, err)) c.reset();
  }
  if (!c) return 2;
  // The consumers' checks run even when the validator has findings, so one run shows everything;
  // the findings still decide the status.
  std::vector<MagicFinding> findings = validateMagicContribution(*c);
  std::vector<MagicFinding> warnings = magicConsumerWarnings(*c);
  for (const MagicFinding& f : findings) out << escapeText(toText(f)) << "\n";
  for (const MagicFinding& w : warnings) out << "warning: " << escapeText(toText(w)) << "\n";
  out << escapeText(path) << ": " << magicVerdictText(findings.size(), warnings.size()) << "\n";
  return magicVerdictStatus(findings.size(), warnings.size());
}

}  // namespace

int runCheckCommand(const std::vector<std::string>& args, std::ostream& terminalOut,
                    std::ostream& terminalErr) {
  EscapingStream out(terminalOut), err(terminalErr);
  // File names come back in the same list as the options, in the order given and with an empty
  // name; the loop below tells them apart by that.
  ParsedOptions parsed = parseOptions(args, {{"--magic", true}, {"--help"}, {"-h"}},
                                      {.positionals = true, .attachedValues = false});
  std::vector<std::string> paths;
  std::optional<std::string> magic;
  // What comes before a refused argument is read first: a help or a fault there comes first.
  for (const GivenOption& g : parsed.options) {
    if (g.name == "--magic") {
      // Refuses a second --magic as well as an empty PATH.
      if (magic || g.value.empty()) {
        err << "tarvo check: --magic takes one PATH\n" << checkHelpText();
        return 2;
      }
      magic = g.value;
    } else if (!g.name.empty()) {
      // Only --help and -h are left among the named options. Nothing has been checked at this
      // point, so help ends the command with status 0 even after file names.
      out << checkHelpText();
      return 0;
    } else if (g.value.empty()) {
      err << "tarvo check: an empty FILE\n";
      return 2;
    } else {
      paths.push_back(g.value);
    }
  }
  // Only --magic takes a value, so a missing value can only be its own and the message may name
  // it.
  if (parsed.error == OptionError::MissingValue) {
    err << "tarvo check: --magic takes one PATH\n" << checkHelpText();
    return 2;
  }
  if (parsed.error != OptionError::None) {
    err << "tarvo check: unknown option " << escapeText(parsed.argument) << "\n" << checkHelpText();
    return 2;
  }
  if (magic) {
    // The two checks have different statuses and reports, so they cannot be mixed in one call,
    // whichever of the two was given first.
    if (!paths.empty()) {
      err << "tarvo check: --magic PATH checks a MagIC contribution, not data files too\n";
      return 2;
    }
    return checkMagic(*magic, out, err);
  }
  if (paths.empty()) {
    err << "tarvo check: no FILE given\n" << checkHelpText();
    return 2;
  }
  // The worst file decides. A file that cannot be read sets 2 and the rest are still checked:
  // files giving 0, unreadable and 1 end as 2, since max never lowers the status.
  int status = 0;
  for (const std::string& path : paths) {
    // No value means that the reason is already on the error stream, so only the status remains to
    // be set.
    std::optional<DataFileRecords> file = readDataLinesSource(path, path, "tarvo check", err);
    if (!file) {
      status = 2;
      continue;
    }
    // The torn tail is told here on the error stream, and checkFile names it again in the report
    // and gives status 1 for it.
    if (file->tornTail > 0)
      err << "tarvo check: " << escapeText(path) << ": the last record is cut short ("
          << file->tornTail << " bytes): not read\n";
    status = std::max(status, checkFile(path, *file, out));
  }
  return status;
}

}  // namespace tarvo
