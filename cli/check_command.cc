#include "cli/check_command.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>

#include "cli/data_file_source.h"
#include "magic/contribution.h"
#include "magic/magic_validator.h"
#include "output/record_readers.h"
#include "platform/command_line.h"
#include "platform/file_io.h"
#include "text/escape_text.h"

namespace tarvo {

std::string checkHelpText() {
  return "Usage: tarvo check FILE.TK4...\n"
         "       tarvo check --magic PATH\n"
         "Reads each record of each data file as PmagPy, PuffinPlot and Paleomagnetism.org\n"
         "would and prints, per record, what each of them does with it: reads it right,\n"
         "misreads it (and how), drops it, or rejects the whole file (and why); then, per\n"
         "file, each program's verdict on the file.\n"
         "\n"
         "The rules checked:\n"
         "  PmagPy: rejects the whole file for a blank line, for a field that is no number,\n"
         "    and for a note whose level (all after its first character) is no number\n"
         "    (\"AF20\" is read as level \"F20\"); NRM is taken as no treatment. Records of\n"
         "    the same name and note are averaged.\n"
         "  PuffinPlot: rejects the whole file for a note that does not start with N, T, A\n"
         "    or M, or whose level (after its leading letters) is no whole number; drops a\n"
         "    record with a field that is no number. Blank lines are skipped; records of the\n"
         "    same name and note are all kept.\n"
         "  Paleomagnetism.org: drops a record with P1 or P3 other than 12 or with a field\n"
         "    that is no number; reads the bedding dip from the lineation trend's columns\n"
         "    (57-60), so a lineation trend other than 0 and the foliation dip misreads it;\n"
         "    of records of the same name and note only the first is kept; takes every\n"
         "    specimen as 10 cm3 (said once per file, it does not change the status).\n"
         "\n"
         "A last record cut short (a torn tail) is named and not read; the file then does\n"
         "not pass. A file with no records, or whose records are not 82 bytes long, is no\n"
         "data file.\n"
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
         "numbers), then how many. Exit status: 0 valid; 1 findings; 2 bad usage, or a PATH\n"
         "that cannot be read or holds no contribution.\n";
}

namespace {

// Far beyond any data file the program writes (1000 records).

std::string padded(const std::string& s, std::size_t width) {
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// 0 when every reader reads every record right, else 1.
int checkFile(const std::string& path, const DataFileRecords& file, std::ostream& out) {
  const std::vector<Reader>& readers = analysisReaders();
  std::size_t width = 0;
  for (const Reader& r : readers) width = std::max(width, r.name.size() + 2);
  std::vector<std::vector<ReaderVerdict>> verdicts = checkRecords(file.records);
  out << escapeText(path) << ": " << file.records.size() << " record"
      << (file.records.size() == 1 ? "" : "s") << "\n";
  int status = file.tornTail > 0 ? 1 : 0;
  for (std::size_t n = 0; n < verdicts.size(); ++n) {
    const std::vector<RecordField>& fields = recordFields();
    std::string name = fieldText(file.records[n], fields[0]);
    std::string note = fieldText(file.records[n], fields[1]);
    out << "  record " << n + 1 << "  "
        << (name.empty() && note.empty() ? "(blank)" : escapeText(name + " " + note)) << "\n";
    for (std::size_t k = 0; k < readers.size(); ++k) {
      const ReaderVerdict& v = verdicts[n][k];
      out << "    " << padded(readers[k].name, width) << verdictText(v.verdict)
          << (v.how.empty() ? "" : ": " + escapeText(v.how)) << "\n";
      if (v.verdict != Verdict::ReadsRight) status = 1;
    }
  }
  if (file.tornTail > 0)
    out << "  a torn tail of " << file.tornTail << " bytes after record " << file.records.size()
        << " is not read\n";
  for (std::size_t k = 0; k < readers.size(); ++k) {
    int misread = 0, dropped = 0, firstRejecting = 0;
    for (std::size_t n = 0; n < verdicts.size(); ++n) {
      Verdict v = verdicts[n][k].verdict;
      misread += v == Verdict::Misreads;
      dropped += v == Verdict::Drops;
      if (v == Verdict::RejectsFile && firstRejecting == 0)
        firstRejecting = static_cast<int>(n + 1);
    }
    out << "  " << padded(readers[k].name, width);
    if (firstRejecting > 0)
      out << "rejects the whole file (record " << firstRejecting << ")";
    else if (misread == 0 && dropped == 0)
      out << "reads every record right";
    else
      out << "misreads " << misread << ", drops " << dropped << " of " << verdicts.size()
          << " records";
    if (!readers[k].fileRemark.empty()) out << "; " << readers[k].fileRemark;
    out << "\n";
  }
  return status;
}

// Far beyond any table the export writes.
constexpr std::size_t kMagicReadCap = 64u << 20;

// Reads one MagIC text file; false, with the message written, when it is none.
bool readMagicFile(const std::string& path, MagicContribution* into, std::ostream& err) {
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
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (ext == ".txt" && it->is_regular_file(ec)) files.push_back(it->path().string());
  }
  if (ec) {
    err << "tarvo check: " << escapeText(path) << ": the folder cannot be read\n";
    return std::nullopt;
  }
  std::sort(files.begin(), files.end());
  MagicContribution all;
  for (const std::string& file : files) {
    MagicContribution one;
    if (!readMagicFile(file, &one, err)) return std::nullopt;
    if (one.tables.size() > 1) {
      err << "tarvo check: " << escapeText(file)
          << ": holds several tables, left out (check it on its own)\n";
      continue;
    }
    all.tables.push_back(std::move(one.tables.front()));
  }
  if (all.tables.empty()) {
    err << "tarvo check: " << escapeText(path) << ": holds no MagIC table file (*.txt)\n";
    return std::nullopt;
  }
  auto rank = [](const MagicTable& t) {
    const auto* order = std::find(std::begin(kMagicTableOrder), std::end(kMagicTableOrder),
                                  std::string_view(t.name));
    return order - std::begin(kMagicTableOrder);
  };
  std::stable_sort(all.tables.begin(), all.tables.end(),
                   [&](const MagicTable& a, const MagicTable& b) { return rank(a) < rank(b); });
  return all;
}

int checkMagic(const std::string& path, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  std::optional<MagicContribution> c;
  if (std::filesystem::is_directory(path, ec)) {
    c = readMagicFolder(path, err);
  } else {
    c.emplace();
    if (!readMagicFile(path, &*c, err)) c.reset();
  }
  if (!c) return 2;
  std::vector<MagicFinding> findings = validateMagicContribution(*c);
  for (const MagicFinding& f : findings) out << escapeText(toText(f)) << "\n";
  if (findings.empty())
    out << escapeText(path) << ": no findings, a valid MagIC " << magicDataModel().version()
        << " contribution\n";
  else
    out << escapeText(path) << ": " << findings.size() << " finding"
        << (findings.size() == 1 ? "" : "s") << "\n";
  return findings.empty() ? 0 : 1;
}

}  // namespace

int runCheckCommand(const std::vector<std::string>& args, std::ostream& terminalOut,
                    std::ostream& terminalErr) {
  EscapingStream out(terminalOut), err(terminalErr);
  ParsedOptions parsed = parseOptions(args, {{"--magic", true}, {"--help"}, {"-h"}},
                                      {.positionals = true, .attachedValues = false});
  std::vector<std::string> paths;
  std::optional<std::string> magic;
  // What comes before a refused argument is read first: a help or a fault there comes first.
  for (const GivenOption& g : parsed.options) {
    if (g.name == "--magic") {
      if (magic || g.value.empty()) {
        err << "tarvo check: --magic takes one PATH\n" << checkHelpText();
        return 2;
      }
      magic = g.value;
    } else if (!g.name.empty()) {
      out << checkHelpText();
      return 0;
    } else if (g.value.empty()) {
      err << "tarvo check: an empty FILE\n";
      return 2;
    } else {
      paths.push_back(g.value);
    }
  }
  if (parsed.error == OptionError::MissingValue) {
    err << "tarvo check: --magic takes one PATH\n" << checkHelpText();
    return 2;
  }
  if (parsed.error != OptionError::None) {
    err << "tarvo check: unknown option " << escapeText(parsed.argument) << "\n" << checkHelpText();
    return 2;
  }
  if (magic) {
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
  int status = 0;
  for (const std::string& path : paths) {
    std::optional<DataFileRecords> file = readDataFileSource(path, path, "tarvo check", err);
    if (!file) {
      status = 2;
      continue;
    }
    if (file->tornTail > 0)
      err << "tarvo check: " << escapeText(path) << ": the last record is cut short ("
          << file->tornTail << " bytes): not read\n";
    status = std::max(status, checkFile(path, *file, out));
  }
  return status;
}

}  // namespace tarvo
