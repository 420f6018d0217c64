/*
 * Turns saved measurement steps and their fits into a MagIC contribution, one text file per table
 * plus upload.txt. runExportMagic checks arguments and output folder first, then hides the source
 * of the steps (lab database, folder journal or data files) behind a StepPass that it runs twice:
 * once to count, once to build the rows. The builder keeps its rows in temporary files, and the
 * tables are validated while they are written. The output folder is committed only after the
 * validator's findings have been sorted, so a refused contribution ends before that point. Status
 * 2 stands for bad usage or failed input or output, 1 for nothing usable to write.
 */
#include "cli/export_magic.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "cli/check_command.h"
#include "cli/data_file_source.h"
#include "cli/folder_journal.h"
#include "cli/lab_source.h"
#include "files/config_file.h"
#include "files/version.h"
#include "instrument/specimen_name.h"
#include "journal/journal.h"
#include "magic/magic_consumers.h"
#include "magic/magic_export.h"
#include "magic/magic_table_writer.h"
#include "magic/magic_validator.h"
#include "output/record_readers.h"
#include "output/record_steps.h"
#include "platform/command_line.h"
#include "platform/dosfs.h"
#include "platform/file_io.h"
#include "platform/output_folder.h"
#include "text/escape_text.h"

namespace tarvo {

// Goes to `out` with status 0 for --help, and to `err` behind the message for an unknown option or
// a missing OUTDIR. The statuses described at its end must agree with what magicVerdictStatus
// returns.
std::string exportMagicHelpText() {
  return "Usage: tarvo export magic OUTDIR [SOURCE...] [options]\n"
         "Writes a MagIC 3.0 contribution into the folder OUTDIR: contribution.txt,\n"
         "locations.txt, sites.txt, samples.txt, specimens.txt, measurements.txt, and\n"
         "upload.txt joining all six. OUTDIR must be missing or empty unless --force; the\n"
         "files go into a new folder beside it, which takes OUTDIR's name at the end.\n"
         "\n"
         "SOURCE: data files (.TK4, host or DOS paths); a record holds no time, positions\n"
         "or volume (the volume is --volume or the one in this folder's configuration).\n"
         "Without a SOURCE: this folder's journal, every saved step at full precision.\n"
         "  --specimen NAME         that specimen only (any case)\n"
         "  --since DATE            saved on or after DATE, YYYY-MM-DD (journal only)\n"
         "  --lab URL               the lab database URL instead of this folder's journal:\n"
         "                          every instrument's saved steps and standing fits, each\n"
         "                          measurement's instrument_codes its instrument\n"
         "                          (docs/LAB.md)\n"
         "  --instrument NAME       with --lab: that instrument's steps and fits only\n"
         "  --sites FILE.csv        facts of the sites (see below)\n"
         "  --sample-chars N        sample = specimen less its last N characters\n"
         "  --site-chars N          site = sample less its last N characters\n"
         "  --site-delimiter C      site = sample up to the first C\n"
         "                          (default: sample = specimen, site = data file name)\n"
         "  --volume CCM            specimen volume for data-file records\n"
         "  --reference TEXT        reference and citations (default \"This study\")\n"
         "  --orientation-code CODE how oriented samples were oriented (default SO-MAG)\n"
         "  --allow-unknown-steps   export notes that name no treatment, without a code\n"
         "  --force                 replace a non-empty OUTDIR\n"
         "\n"
         "The sites CSV: a header row of column names of the sites or locations table,\n"
         "then one line per site; lists separated by \":\". For example:\n"
         "  site,location,location_type,lat,lon,geologic_classes,geologic_types,\n"
         "    lithologies,age,age_sigma,age_unit            (one line in the file)\n"
         "  QB,Quarry,Outcrop,45.2,12.5,Igneous,Lava Flow,Basalt,12,1,Ma\n"
         "A location's row is made from its sites (extent, ages, classes, lithologies).\n"
         "Without --sites the tables hold what is known, and the required columns still\n"
         "empty are listed on stderr. The contribution is validated before it is written.\n"
         "\n"
         "Exit status, the one tarvo check --magic gives for what is written: 0 written, a\n"
         "valid contribution; 1 written with required columns still empty (what --sites\n"
         "fills), or nothing written: unknown steps (listed), nothing selected, a\n"
         "contribution the validator refuses; 2 bad usage or input, no journal, OUTDIR not\n"
         "empty or not writable; 3 written, valid, with warnings of what a named reader\n"
         "refuses or misreads (see tarvo check --help).\n";
}

namespace {

// Limit for the sites CSV, 16 MiB or 16777216 bytes. The read asks for one byte more, so that a
// longer file can be told from one of exactly this size.
constexpr std::size_t kReadCap = 16u << 20;

// The arguments once parsed. An empty string means the option was not given, which holds because
// parse refuses empty values.
struct Options {
  std::string outDir;
  std::vector<std::string> sources;
  std::string specimen, since, sites, reference = "This study", orientationCode = "SO-MAG";
  std::optional<double> volume;
  MagicNaming naming;
  bool allowUnknown = false, force = false;
  LabSource lab;
};

// A whole number of 0 or more, with nothing around it. "12" gives 12; "3x" stops before the end,
// "-1" is below 0, and an empty or overflowing text sets an error, so these give no value.
std::optional<int> count(const std::string& s) {
  int v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

// 0, or 2 after a message.
int parse(const std::vector<std::string>& args, Options& o, std::ostream& err) {
  ParsedOptions parsed = parseOptions(args,
                                      {{"--force"},
                                       {"--allow-unknown-steps"},
                                       {"--specimen", true},
                                       {"--since", true},
                                       {"--sites", true},
                                       {"--reference", true},
                                       {"--orientation-code", true},
                                       {"--sample-chars", true},
                                       {"--site-chars", true},
                                       {"--site-delimiter", true},
                                       {"--volume", true},
                                       {"--lab", true},
                                       {"--instrument", true}},
                                      {.positionals = true, .attachedValues = false});
  std::vector<std::string> words;
  // Remembers that --site-chars was given, whatever its count, since 0 is accepted too.
  bool siteChars = false;
  // What comes before a refused argument is read first: its faults come first.
  for (const GivenOption& g : parsed.options) {
    const std::string& a = g.name;
    const std::string& v = g.value;
    // An entry without an option name is a plain word: OUTDIR first, then the sources.
    if (a.empty()) {
      if (v.empty()) {
        err << "tarvo export magic: an empty name\n";
        return 2;
      }
      words.push_back(v);
      continue;
    }
    // Refusing empty values here lets later code test a string for emptiness to learn whether its
    // option was given. The two switches are exempt because they take no value.
    if (v.empty() && a != "--force" && a != "--allow-unknown-steps") {
      err << "tarvo export magic: " << a << " needs a value\n";
      return 2;
    }
    if (a == "--force") {
      o.force = true;
    } else if (a == "--allow-unknown-steps") {
      o.allowUnknown = true;
    } else if (a == "--specimen") {
      o.specimen = v;
    } else if (a == "--since") {
      o.since = v;
    } else if (a == "--lab") {
      o.lab.url = v;
    } else if (a == "--instrument") {
      o.lab.instrument = v;
    } else if (a == "--sites") {
      o.sites = v;
    } else if (a == "--reference") {
      o.reference = v;
    } else if (a == "--orientation-code") {
      o.orientationCode = v;
      // Tested against the MagIC data model at once, so a mistyped code stops the command before
      // any source is opened.
      if (!magicDataModel().isMethodCode(o.orientationCode)) {
        err << "tarvo export magic: " << escapeText(o.orientationCode) << " is no method code\n";
        return 2;
      }
    } else if (a == "--sample-chars" || a == "--site-chars") {
      std::optional<int> n = count(v);
      if (!n) {
        err << "tarvo export magic: " << a << " takes a count of characters, not \""
            << escapeText(v) << "\"\n";
        return 2;
      }
      (a == "--sample-chars" ? o.naming.sampleChars : o.naming.siteChars) = *n;
      if (a == "--site-chars") siteChars = true;
    } else if (a == "--site-delimiter") {
      // The size counts bytes, so "-" passes and a non-ASCII character in UTF-8, which takes two
      // or more, is refused.
      if (v.size() != 1) {
        err << "tarvo export magic: --site-delimiter takes one character\n";
        return 2;
      }
      o.naming.siteDelimiter = v[0];
    } else {
      // --volume is the one option left for this branch; a new option in the table above needs a
      // branch of its own before it.
      double d = 0;
      auto r = std::from_chars(v.data(), v.data() + v.size(), d);
      // Written as !(d > 0) so that NaN, for which every ordered comparison is false, is refused
      // along with 0 and negative volumes.
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !(d > 0)) {
        err << "tarvo export magic: --volume takes a volume in ccm above 0\n";
        return 2;
      }
      o.volume = d;
    }
  }
  // Reached after the options before the refused argument have passed their own checks. A missing
  // value gets a message alone; an unknown option gets the help text as well.
  if (parsed.error == OptionError::MissingValue) {
    err << "tarvo export magic: " << parsed.name << " needs a value\n";
    return 2;
  }
  if (parsed.error != OptionError::None) {
    err << "tarvo export magic: unknown option " << escapeText(parsed.argument) << "\n"
        << exportMagicHelpText();
    return 2;
  }
  if (words.empty()) {
    err << "tarvo export magic: no OUTDIR given\n" << exportMagicHelpText();
    return 2;
  }
  // Both options say where the site name ends within the sample name, so there is no single answer
  // when both are given.
  if (siteChars && o.naming.siteDelimiter) {
    err << "tarvo export magic: give --site-chars or --site-delimiter, not both\n";
    return 2;
  }
  o.outDir = words[0];
  o.sources.assign(words.begin() + 1, words.end());
  if (!o.since.empty() && !o.sources.empty()) {
    err << "tarvo export magic: data records hold no date; --since reads the journal only\n";
    return 2;
  }
  if (!o.lab.url.empty() && !o.sources.empty()) {
    err << "tarvo export magic: --lab reads the lab database; give no SOURCE with it\n";
    return 2;
  }
  if (!o.lab.instrument.empty() && o.lab.url.empty()) {
    err << "tarvo export magic: --instrument goes with --lab\n";
    return 2;
  }
  return 0;
}

// A DOS path ("A:\DATA\S1.TK4", "DATA\S1.TK4") as the program resolves it; a host path as it
// is.
std::string hostPathOf(const std::string& path, const std::string& hostFolder) {
  bool dos =
      path.find('\\') != std::string::npos ||
      (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])));
  if (!dos) return path;
  std::error_code ec;
  DosFs fs(std::filesystem::absolute(hostFolder, ec).string());
  // A DOS path that cannot be resolved is returned unchanged, so the caller's read deals with it
  // under the name the user typed.
  return fs.toHost(path).value_or(path);
}

// 0, or 2 after a message.
int stepsFromFiles(const Options& o, const std::string& hostFolder, std::vector<SavedStep>& steps,
                   std::ostream& err) {
  std::optional<double> volume = o.volume;
  // --volume wins over the configuration, which is not even read then. Without a usable volume in
  // either place the export goes on after a message.
  if (!volume) {
    InstrumentConfig cfg;
    bool holderReady = false;
    std::string cfgPath = (std::filesystem::path(hostFolder) / kConfigurationFileName).string();
    if (loadConfigurationFile(cfgPath, cfg, holderReady) == ConfigLoadStatus::Ok &&
        cfg.specimenVolume > 0)
      volume = cfg.specimenVolume;
    else
      err << "tarvo export magic: no volume (no --volume, no configuration here): volume and "
             "magn_moment are left empty\n";
  }
  for (const std::string& source : o.sources) {
    std::string path = hostPathOf(source, hostFolder);
    std::optional<DataFileRecords> read =
        readDataFileSource(path, source, "tarvo export magic", err);
    if (!read) return 2;
    const DataFileRecords& file = *read;
    // A cut last record refuses the source even if the records before it are whole, so a partial
    // file cannot pass for a complete one.
    if (file.tornTail > 0) {
      err << "tarvo export magic: " << escapeText(source) << ": the last record is cut short ("
          << file.tornTail << " bytes); nothing written\n";
      return 2;
    }
    std::vector<SavedStep> got;
    for (std::size_t n = 0; n < file.records.size(); ++n) {
      // Records are numbered from 1 in messages and steps, while n starts at 0.
      SavedStep s = stepOfRecord(file.records[n], static_cast<int>(n) + 1, source);
      // A null result means that all fields were readable. The check runs before the --specimen
      // filter, so an unreadable record of another specimen also stops the export.
      if (const char* field = unreadableFieldName(s)) {
        err << "tarvo export magic: " << escapeText(source) << ": "
            << escapeText(s.where() + ": " + field + " is no number") << "\n";
        return 2;
      }
      // The record carries no volume, so all steps from these sources share the one found above.
      s.volume = volume;
      s.programVersion = kProgramVersionLine;
      got.push_back(std::move(s));
    }
    // The steps are moved out of `got`, which is not used again. An empty --specimen keeps them
    // all.
    for (SavedStep& s : got)
      if (o.specimen.empty() || sameSpecimenName(s.name, o.specimen)) steps.push_back(std::move(s));
  }
  return 0;
}

// The saved steps to export, handed over one at a time; each call hands them all over
// again. False when they could not all be read.
using StepPass = std::function<bool(const std::function<void(const SavedStep&)>&)>;

// The rows of a table kept in an unnamed temporary file, a line of tab-separated fields each
// (magicField leaves no tab or line break in a field), so that a table is never held whole.
class FileRows : public MagicRowStore {
 public:
  // tmpfile returns null on failure. The constructor lets that pass: append then does nothing and
  // forEach reports it. The system removes the file when it is closed.
  FileRows() : file_(std::tmpfile()) {}
  ~FileRows() override {
    if (file_) std::fclose(file_);
  }
  // The object owns the FILE; a copy would close it a second time.
  FileRows(const FileRows&) = delete;
  FileRows& operator=(const FileRows&) = delete;

  void append(const std::vector<std::string>& row) override {
    if (!file_) return;
    line_.clear();
    // Tabs go between fields, so {"a", "", "c"} becomes "a", two tabs and "c". Empty fields keep
    // their place, which the reader below relies on.
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) line_ += '\t';
      line_ += row[i];
    }
    line_ += '\n';
    // A short write, such as on a full disk, marks the store as failed for good, because the rows
    // after it could no longer be trusted to be complete.
    if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size()) failed_ = true;
  }

  // Hands over the rows in the order they were appended. `take` gets a vector that is refilled for
  // the next row, so it must copy what it wants to keep. On false some rows may already have been
  // handed over.
  bool forEach(const std::function<void(const std::vector<std::string>&)>& take,
               std::string* error) override {
    // C requires a flush or a seek between writing and reading one stream. The flush also brings
    // out write errors that were still waiting in the buffer.
    if (!file_ || failed_ || std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
      if (error) *error = "cannot keep the rows in a temporary file";
      return false;
    }
    std::vector<std::string> fields;
    // The start of a line whose end lies in a later block.
    std::string pending;
    char buf[1 << 16];
    auto split = [&](std::string_view line) {
      fields.clear();
      std::size_t at = 0;
      for (;;) {
        std::size_t tab = line.find('\t', at);
        // The last field has no tab behind it and runs to the end of the line. A line that ends in
        // a tab thus yields a final empty field.
        fields.emplace_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos) break;
        at = tab + 1;
      }
      take(fields);
    };
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, file_)) > 0) {
      std::string_view chunk(buf, got);
      for (;;) {
        std::size_t nl = chunk.find('\n');
        if (nl == std::string_view::npos) break;
        // A line that lies whole in the block is split in place. Otherwise its pieces are joined
        // first: "ab", tab, "c" at the end of one block and "d" at the start of the next give the
        // fields "ab" and "cd".
        if (pending.empty()) {
          split(chunk.substr(0, nl));
        } else {
          pending.append(chunk.substr(0, nl));
          split(pending);
          pending.clear();
        }
        chunk.remove_prefix(nl + 1);
      }
      pending.append(chunk);
    }
    // append ends each row with a line feed, so text left in `pending` means that the last row is
    // incomplete. The seek to the end also makes the stream ready for writing again.
    bool ok = !std::ferror(file_) && pending.empty() && std::fseek(file_, 0, SEEK_END) == 0;
    if (!ok && error) *error = "cannot read back the rows kept in a temporary file";
    return ok;
  }

 private:
  std::FILE* file_;
  std::string line_;
  bool failed_ = false;
};

// The standing interpretations of this folder's journal; none when it has no journal. 0, or 2
// when it cannot be read.
int keptInterpretations(const std::string& hostFolder, std::vector<Interpretation>& list,
                        std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::exists(journalPathIn(hostFolder), ec)) return 0;
  FolderJournal opened =
      openFolderJournal(hostFolder, "tarvo export magic", "no journal in this folder", err);
  if (!opened.journal) return 2;
  // Asked for without the --since and --specimen filters. The returned list cannot show a failed
  // read by itself, hence the look at readError afterwards.
  list = opened.journal->interpretations({}, false);
  if (!opened.journal->readError().empty()) {
    err << "tarvo export magic: " << escapeText(opened.journal->readError()) << "\n";
    return 2;
  }
  return 0;
}

}  // namespace

// Each return before the commit leaves the final folder name unprinted, so a name on `out` means
// that the contribution was written.
int runExportMagic(const std::vector<std::string>& args, const std::string& hostFolder,
                   std::ostream& terminalOut, std::ostream& terminalErr) {
  EscapingStream out(terminalOut), err(terminalErr);
  // Searched before parsing, so --help works next to faulty arguments. After "--" the same word is
  // an ordinary name.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      out << exportMagicHelpText();
      return 0;
    }
  }
  Options o;
  if (int st = parse(args, o, err)) return st;

  // Looked at before any source is opened, so a wrong OUTDIR costs no reading. --force lifts the
  // refusal of a full or unreadable folder, but not of a path that is no folder.
  FolderState state = folderState(o.outDir);
  if (state == FolderState::NotAFolder) {
    err << "tarvo export magic: " << escapeText(o.outDir) << " is no folder\n";
    return 2;
  }
  if ((state == FolderState::NotEmpty || state == FolderState::Unreadable) && !o.force) {
    err << "tarvo export magic: " << escapeText(o.outDir) << " is not empty; --force replaces it\n";
    return 2;
  }

  // Must live as long as the builder: the export options below hold a pointer to its content.
  std::optional<MagicSiteFacts> sites;
  if (!o.sites.empty()) {
    FileRead read = readFileCapped(hostPathOf(o.sites, hostFolder), kReadCap + 1);
    if (read.status != FileRead::Ok || read.bytes.size() > kReadCap) {
      err << "tarvo export magic: " << escapeText(o.sites) << ": "
          << (read.status == FileRead::NotRegular ? "not a regular file" : "cannot be read")
          << "\n";
      return 2;
    }
    std::vector<std::string> errors;
    sites = readMagicSitesCsv(read.bytes, magicDataModel(), &errors);
    if (!sites) {
      for (const std::string& e : errors)
        err << "tarvo export magic: " << escapeText(o.sites) << ", " << escapeText(e) << "\n";
      return 2;
    }
  }

  // The journal's steps are read in two passes (the first learns what each specimen's rows
  // need), a step at a time; the data files' are few and held, and so are the lab's.
  std::vector<SavedStep> fileSteps;
  FolderJournal opened;
  StepPass pass;
  if (!o.lab.url.empty()) {
    std::optional<std::vector<SavedStep>> got =
        labSavedSteps(o.lab, {o.since, o.specimen}, "tarvo export magic", err);
    if (!got) return 2;
    fileSteps = std::move(*got);
    pass = [&fileSteps](const std::function<void(const SavedStep&)>& take) {
      for (const SavedStep& s : fileSteps) take(s);
      return true;
    };
  } else if (o.sources.empty()) {
    opened = openFolderJournal(hostFolder, "tarvo export magic", "no journal in this folder", err);
    if (!opened.journal) return opened.status;
    Journal& j = *opened.journal;
    JournalFilter filter{o.since, o.specimen};
    pass = [&j, filter](const std::function<void(const SavedStep&)>& take) {
      // Both conditions are needed for a complete pass: the walk must report success and the
      // journal must have no read error recorded.
      return j.forEachSavedStep(filter, [&take](SavedStep& s) { take(s); }) &&
             j.readError().empty();
    };
  } else {
    if (int st = stepsFromFiles(o, hostFolder, fileSteps, err)) return st;
    pass = [&fileSteps](const std::function<void(const SavedStep&)>& take) {
      for (const SavedStep& s : fileSteps) take(s);
      return true;
    };
  }
  // Of the three passes only the journal's can return false, so its read error is the text to
  // show.
  auto readFault = [&]() {
    err << "tarvo export magic: "
        << escapeText(opened.journal ? opened.journal->readError() : std::string()) << "\n";
    return 2;
  };
  // The first pass. It fails before anything is written, and its count also sets the limit for the
  // second.
  MagicStepCensus census;
  if (!pass([&census](const SavedStep& s) { census.count(s); })) return readFault();
  if (census.steps() == 0) {
    err << "tarvo export magic: no saved steps"
        << (o.specimen.empty() ? "" : " of " + escapeText(o.specimen))
        << (o.since.empty() ? "" : " since " + escapeText(o.since)) << "; nothing written\n";
    return 1;
  }

  MagicExportOptions options;
  options.naming = o.naming;
  options.sites = sites ? &*sites : nullptr;
  options.allowUnknownSteps = o.allowUnknown;
  options.reference = o.reference;
  options.orientationCode = o.orientationCode;
  // The data files' steps stand without the journal: one that cannot be read costs only
  // the interpretations, and says so. A lab's are its instruments' standing fits.
  if (!o.lab.url.empty()) {
    std::optional<std::vector<Interpretation>> kept =
        labInterpretations(o.lab, {}, false, "tarvo export magic", err);
    if (!kept) return 2;
    options.interpretations = std::move(*kept);
  } else if (keptInterpretations(hostFolder, options.interpretations, err) != 0) {
    // Without a SOURCE the steps came from this same journal, so its failure ends the export.
    if (o.sources.empty()) return 2;
    err << "tarvo export magic: the journal's interpretations are left out\n";
  }
  // The unknown steps are listed in both cases; --allow-unknown-steps decides only whether the
  // export goes on.
  if (!census.unknownSteps().empty()) {
    err << "tarvo export magic: " << census.unknownSteps().size()
        << " step(s) name no treatment this program knows:\n";
    for (const std::string& u : census.unknownSteps()) err << "  " << escapeText(u) << "\n";
    if (!o.allowUnknown) {
      err << "tarvo export magic: nothing written; --allow-unknown-steps exports them with no "
             "treatment code\n";
      return 1;
    }
  }
  // The second pass takes the steps the first counted: a Save made in between waits for
  // the next export.
  std::size_t counted = census.steps(), taken = 0;
  // The function makes a separate temporary file for each row store the builder asks for.
  MagicExportBuilder builder(std::move(census), options,
                             [] { return std::make_unique<FileRows>(); });
  if (!pass([&](const SavedStep& s) {
        if (taken++ < counted) builder.add(s);
      }))
    return readFault();
  std::vector<std::string> gaps;
  // Also fills `gaps` with the required columns that stayed empty, as texts of the form "sites:
  // lat, lon", which are matched against the findings further down.
  std::vector<MagicExportTable> tables = builder.finish(&gaps);
  for (const std::string& g : gaps)
    err << "tarvo export magic: still empty, required: " << escapeText(g) << "\n";

  // Each table into its file and into upload.txt as its rows are checked. A folder that
  // cannot be written is told at the commit, after what the check found, as when the
  // folder is written once checked.
  FolderWriter folder(o.outDir);
  std::size_t lastTable = SIZE_MAX;
  auto write = [&](std::size_t table, std::string_view bytes) {
    const std::string name = tables[table].model->name + ".txt";
    // The separator goes in when the table number changes, but not before the first table, so six
    // tables get five. This relies on the bytes of one table arriving together.
    if (table != lastTable && lastTable != SIZE_MAX) folder.write("upload.txt", ">>>>>>>>>>\n");
    lastTable = table;
    // Returns true even after a failed write, so that the check runs through all rows; commit
    // reports the folder's error.
    if (folder.write(name, bytes)) folder.write("upload.txt", bytes);
    return true;
  };
  MagicWrittenCheck check;
  std::string why;
  if (!writeMagicTables(tables, write, check, &why)) {
    err << "tarvo export magic: " << escapeText(why) << "; nothing written\n";
    return 2;
  }
  // What the facts of sites would fill is expected to be missing; anything else the
  // validator finds is a fault of this export, and is not written.
  std::vector<const MagicFinding*> faults;
  for (std::size_t i = 0; i < check.findings.size(); ++i) {
    const MagicFinding& f = check.findings[i];
    // A finding is tolerated if it says "required" and concerns an empty cell or no particular
    // row. The index is needed because emptyField runs parallel to the findings.
    if (f.why.rfind("required", 0) == 0 && (check.emptyField[i] || f.row < 0)) {
      bool listed = false;
      // Avoids naming a gap twice. For "sites: lat, lon" the part after the table name is wrapped
      // to ", lat, lon, ", in which ", lat, " is found. The commas on both sides keep "age" from
      // matching "age_unit".
      for (const std::string& g : gaps)
        if (g.rfind(f.table + ": ", 0) == 0 &&
            (", " + g.substr(f.table.size() + 2) + ", ").find(", " + f.column + ", ") !=
                std::string::npos)
          listed = true;
      if (!listed) err << "tarvo export magic: still empty: " << escapeText(toText(f)) << "\n";
    } else {
      faults.push_back(&f);
    }
  }
  // All faults are listed before giving up, and the return comes ahead of the commit.
  if (!faults.empty()) {
    for (const MagicFinding* f : faults)
      err << "tarvo export magic: invalid: " << escapeText(toText(*f)) << "\n";
    err << "tarvo export magic: the contribution would not pass the archive's checks; nothing "
           "written\n";
    return 1;
  }
  if (!folder.commit()) {
    err << "tarvo export magic: " << escapeText(folder.error()) << "; nothing written\n";
    return 2;
  }
  out << escapeText(o.outDir) << "\n";
  // The verdict `tarvo check --magic OUTDIR` gives: what is still empty counts as findings.
  std::size_t findings = check.findings.size();
  const std::vector<MagicFinding>& warnings = check.warnings;
  for (const MagicFinding& w : warnings)
    err << "tarvo export magic: warning: " << escapeText(toText(w)) << "\n";
  if (findings > 0 || !warnings.empty())
    err << "tarvo export magic: written; " << magicVerdictText(findings, warnings.size()) << "\n";
  return magicVerdictStatus(findings, warnings.size());
}

}  // namespace tarvo
