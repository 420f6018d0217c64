// Any damage a disk, a crash or another program can do to a journal, seen by everything that
// reads one: the subcommands (journal, export csv, export magic, plot, view) and start-up's
// look for Saves cut short and specimens left open. A refused file is fine; a fault, a hang
// or a leak is not.
//
// The input is no database but a list of edits to one: a small journal written through the
// journal's own API when the target starts. Edits change values (any type, NULL even where
// the schema forbids it), drop or copy rows, then flip, set or cut bytes of the file, so the
// mutations reach both the readers' handling of odd values and SQLite's of broken pages.
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/export_command.h"
#include "cli/journal_command.h"
#include "cli/plot_command.h"
#include "cli/view_command.h"
#include "journal/journal.h"
#include "measure/specimen_resume.h"
#include "platform/clock.h"
#include "settings/instrument_config.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

bool exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

struct Table {
  std::string name;
  std::vector<std::string> columns;  // id first
};

// A folder of its own under TMPDIR for this process, removed at exit; each input's journal
// lives in it and is removed after the input.
struct Workspace {
  fs::path root, run;
  std::string image;  // the seed journal's bytes
  std::vector<Table> tables;
  std::vector<std::string> schema;  // CREATE TABLE texts, to restore after lifting NOT NULL

  Workspace() {
    const char* env = std::getenv("TMPDIR");
    std::string name = (fs::path(env && *env ? env : "/tmp") / "tarvo-fuzz-journal-XXXXXX");
    require(mkdtemp(name.data()) != nullptr);
    root = name;
    run = root / "run";
    buildSeed();
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void buildSeed() {
    fs::path dir = root / "seed";
    fs::create_directories(dir);
    std::string path = journalPathIn(dir.string());
    // Small pages keep the image small; the readers see the same tables.
    {
      sqlite3* db = nullptr;
      require(sqlite3_open(path.c_str(), &db) == SQLITE_OK);
      require(exec(db, "PRAGMA page_size = 512; CREATE TABLE x(a); DROP TABLE x;"));
      sqlite3_close(db);
    }
    VirtualClock clock;
    clock.setUtc(1798174512.345);
    {
      JournalOpen o = Journal::open(path, clock);
      require(o.status == JournalStatus::Ok);
      Journal& j = *o.journal;
      require(j.startRun({"TARVO ver. 1.7",
                          dir.string(),
                          false,
                          {{"COM1", "/dev/ttyUSB0", "usb-FTDI_A1"}, {"COM2", "/dev/ttyS1", ""}}}));
      require(
          j.setRunFiles({dir.string(), dir.string() + "/RUN1.TK4", dir.string() + "/RUN1.TXT"}));
      require(j.addCalibration({RotationSpeed::High, "  1.0234   12.5 OK", 1.0234, 12.5, true}));
      require(j.addCalibration({RotationSpeed::Low, "* ERROR", std::nullopt, std::nullopt, false}));
      require(
          j.addHolderCorrection({HolderType::Auto, {{1e-5, -2e-5}, {3e-6, 0}, {0, 4e-6}}, true}));
      require(j.addHolderCorrection({HolderType::Manual, {{2e-5, 1e-6}}, false}));
      require(j.addSettingChange("volume", "10.0", "11.5"));
      require(j.addConfigSave("ZUZOR4.CFG bytes\r\n", true));
      const char* notes[] = {"NRM", "AF20", "T350"};
      for (int n = 0; n < 3; ++n) {
        clock.advance(60);
        SpecimenStart s;
        s.name = n == 2 ? "SB02A" : "SB01A";
        s.note = notes[n];
        s.inputWay = n == 1 ? "geological file" : "keyboard";
        const double angles[] = {210, 45, 30, 40, 120, 10};
        for (int i = 0; i < 6; ++i) s.angles[i] = {std::to_string(angles[i]), angles[i]};
        s.orientationParams = {12, 0, 12, 90};
        s.tectonicMode = static_cast<TectonicCorrection>(n);
        s.volume = 11.5;
        s.holderType = n == 2 ? HolderType::Manual : HolderType::Auto;
        s.gain = 1.0234;
        s.phase = 12.5;
        s.standardHolder = {2e-5, 1e-6};
        s.autoHolder = {{{1e-5, -2e-5}, {3e-6, 0}, {0, 4e-6}}};
        s.positions = n == 2 ? 6 : 3;
        RowId sp = 0;
        require(j.startSpecimen(s, sp));
        for (int k = 1; k <= (n == 2 ? 2 : 3); ++k) {
          ReadingEvent r;
          r.specimen = sp;
          r.position = k;
          r.repetition = 1;
          r.reply = "+1.2345 -0.5432 3";
          r.range = 3;
          r.before1 = 1.2345e-3;
          r.before2 = -0.5432e-3;
          r.after1 = 1.2e-3;
          r.after2 = -0.5e-3;
          r.stored = true;
          require(j.addReading(r));
          if (k == 2) require(j.addReading({sp, k, 2, "NO DATA", {}, {}, {}, {}, {}, false}));
        }
        if (n == 2) continue;  // left open: start-up offers to resume it
        ResultEvent res;
        res.specimen = sp;
        res.x = 1.5;
        res.y = -0.25;
        res.z = 3.125;
        res.exponent = -3;
        res.modulus = 3.475;
        res.precision = 1.2;
        res.deviation = 0.04;
        res.dec = {12.5, 33.0, 40.0, std::nullopt};
        res.inc = {-5.0, 45.5, 50.0, std::nullopt};
        RowId result = 0;
        require(j.addResult(res, result));
        SaveBegin b;
        b.specimen = sp;
        b.result = result;
        b.dataPath = dir.string() + "/RUN1.TK4";
        b.reportPath = dir.string() + "/RUN1.TXT";
        b.recordNumber = n + 1;
        b.record = std::string(80, 'R') + "\r\n";
        b.reportBlock = "block\r\n";
        b.dataLengthBefore = 82 * n;
        b.reportLengthBefore = 7 * n;
        RowId save = 0;
        require(j.beginSave(b, save));
        require(j.setSaveState(save, SaveState::RecordWritten));
        if (n == 0) {
          require(j.setSaveState(save, SaveState::ReportWritten));
          require(j.setSaveState(save, SaveState::Done));
          require(j.setSpecimenState(sp, SpecimenState::Saved));
        }  // the second Save stops after its record: a Save cut short
      }
      require(j.endRun());
    }
    // The last connection closed: everything is in the main file.
    image = readAll(path);
    require(!image.empty() && !fs::exists(path + "-wal"));

    sqlite3* db = nullptr;
    require(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      tables.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), {}});
      schema.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    }
    sqlite3_finalize(st);
    for (Table& t : tables) {
      sqlite3_prepare_v2(db, ("PRAGMA table_info(" + t.name + ")").c_str(), -1, &st, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW)
        t.columns.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    require(!tables.empty());
    fs::remove_all(dir);
  }
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

// One value of any storage class, odd ones often.
void bindValue(sqlite3_stmt* st, int i, FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
      sqlite3_bind_null(st, i);
      break;
    case 1: {
      static const long long edges[] = {
          0,         1,        2, 3, 4, 5, 6, 7, -1, -2, 255, 65536, 1LL << 31, -(1LL << 31),
          INT64_MAX, INT64_MIN};
      sqlite3_bind_int64(st, i,
                         edges[in.ConsumeIntegralInRange<std::size_t>(0, std::size(edges) - 1)]);
      break;
    }
    case 2:
      sqlite3_bind_int64(st, i, in.ConsumeIntegral<long long>());
      break;
    case 3: {
      std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
      double d;
      std::memcpy(&d, &bits, sizeof d);  // NaN, infinities and denormals among them
      sqlite3_bind_double(st, i, d);
      break;
    }
    case 4: {
      std::string s = in.ConsumeRandomLengthString(40);
      sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      break;
    }
    default: {
      std::string s = in.ConsumeRandomLengthString(40);
      sqlite3_bind_blob(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      break;
    }
  }
}

// Row edits through SQL, with NOT NULL lifted for them and the schema's text put back after,
// so the file holds rows its own schema forbids.
void editRows(const std::string& path, FuzzedDataProvider& in, int count) {
  Workspace& w = workspace();
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  exec(db, "PRAGMA writable_schema = ON");
  exec(db,
       "UPDATE sqlite_master SET sql = replace(sql, 'NOT NULL', '        ') WHERE type = 'table'");
  sqlite3_close(db);
  require(sqlite3_open(path.c_str(), &db) == SQLITE_OK);
  for (int n = 0; n < count && in.remaining_bytes() > 0; ++n) {
    const Table& t = w.tables[in.ConsumeIntegralInRange<std::size_t>(0, w.tables.size() - 1)];
    long long row = in.ConsumeIntegralInRange<long long>(0, 8);  // 0: every row
    std::string where = row ? " WHERE rowid = " + std::to_string(row) : "";
    std::string sql;
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
      case 1: {
        const std::string& c =
            t.columns[in.ConsumeIntegralInRange<std::size_t>(0, t.columns.size() - 1)];
        sql = "UPDATE " + t.name + " SET " + c + " = ?" + where;
        break;
      }
      case 2:
        sql = "DELETE FROM " + t.name + where;
        break;
      default: {
        // A copy under a new id: two Saves of one specimen, two open specimens, ...
        std::string cols;
        for (std::size_t i = 1; i < t.columns.size(); ++i)
          cols += (i > 1 ? ", " : "") + t.columns[i];
        sql = "INSERT INTO " + t.name + " (" + cols + ") SELECT " + cols + " FROM " + t.name +
              (row ? where : " LIMIT 1");
        break;
      }
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      if (sqlite3_bind_parameter_count(st) == 1) bindValue(st, 1, in);
      sqlite3_step(st);
    }
    sqlite3_finalize(st);
  }
  exec(db, "PRAGMA writable_schema = ON");
  for (std::size_t i = 0; i < w.tables.size(); ++i) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE sqlite_master SET sql = ? WHERE type = 'table' AND name = ?", -1,
                       &st, nullptr);
    sqlite3_bind_text(st, 1, w.schema[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, w.tables[i].name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
}

// Byte damage to the file as a whole.
void editBytes(const std::string& path, FuzzedDataProvider& in) {
  std::string bytes = readAll(path);
  while (in.remaining_bytes() > 0 && !bytes.empty()) {
    std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1);
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        bytes[at] = static_cast<char>(bytes[at] ^ in.ConsumeIntegralInRange(1, 255));
        break;
      case 1:
        bytes[at] = static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
        break;
      case 2: {
        // A big-endian number: page numbers, counts and sizes in the format are such.
        std::uint32_t v = in.ConsumeIntegral<std::uint32_t>();
        for (int i = 0; i < 4 && at + i < bytes.size(); ++i)
          bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
        break;
      }
      default:
        bytes.resize(at);
        break;
    }
  }
  writeAll(path, bytes);
}

// Every read view, as each of its users calls it.
void readViews(Journal& j) {
  j.version();
  std::vector<SpecimenSummary> all = j.specimens({});
  for (const SpecimenSummary& s : all) {
    j.readings(s.id);
    j.specimens({s.at.substr(0, 10), s.name});
  }
  j.instrumentHistory({});
  j.instrumentHistory({"2026-12-25", ""});
  std::vector<SavedStep> saved = j.savedSteps({});
  if (!saved.empty()) j.savedSteps({saved.back().savedAt.value_or(""), saved.back().name});
  for (const PendingSave& p : j.pendingSaves()) j.readings(p.specimen);
  if (std::optional<OpenSpecimen> open = j.lastOpenSpecimen()) {
    InstrumentConfig config;
    changedSetting(config, open->specimen);
  }
}

int status(int s) {
  require(s >= 0 && s <= 2);
  return s;
}

void subcommands(const std::string& folder) {
  std::ostringstream out, err;
  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {"--csv"},
                                        {"--calibrations"},
                                        {"--calibrations", "--csv"},
                                        {"--specimen", "SB01A"},
                                        {"--specimen", "sb02a", "--csv"},
                                        {"--since", "2026-12-25"}})
    status(runJournalCommand(args, folder, out, err));
  status(runExportCommand({"csv", "-"}, folder, out, err));
  status(runExportCommand({"csv", "-", "--readings"}, folder, out, err));
  status(runExportCommand({"magic", (fs::path(folder) / "magic").string(), "--allow-unknown-steps"},
                          folder, out, err));
  fs::create_directory(fs::path(folder) / "plots");
  VirtualClock clock;
  status(runPlotCommand({"--all", (fs::path(folder) / "plots").string()}, folder, clock, out, err));
  status(runPlotCommand(
      {"SB01A", "-o", (fs::path(folder) / "one.svg").string(), "--system", "geographic"}, folder,
      clock, out, err));
  int st = 0;
  if (std::unique_ptr<ViewSession> v = prepareView({}, folder, out, err, st)) {
    status(st);
    static const std::string keys[] = {std::string("\0P", 2),
                                       std::string("\0M", 2),
                                       std::string("\0<", 2),
                                       std::string("\0O", 2),
                                       std::string("\0K", 2),
                                       std::string("\0=", 2),
                                       "S"};
    viewScreen(v->state);
    for (const std::string& k : keys) {
      viewKey(v->state, k, 0);
      viewScreen(v->state);
    }
    followJournal(*v);
    viewScreen(v->state);
  } else {
    status(st);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Workspace& w = workspace();
  FuzzedDataProvider in(data, size);
  std::error_code ec;
  fs::remove_all(w.run, ec);
  fs::create_directories(w.run);
  const std::string folder = w.run.string();
  const std::string path = journalPathIn(folder);
  writeAll(path, w.image);

  int rowEdits = in.ConsumeIntegralInRange(0, 7);
  if (rowEdits > 0) editRows(path, in, rowEdits);
  fs::remove(path + "-wal", ec);
  fs::remove(path + "-shm", ec);
  editBytes(path, in);

  {
    JournalOpen r = Journal::openReadOnly(path);
    if (r.status == JournalStatus::Ok) readViews(*r.journal);
  }
  subcommands(folder);
  {
    // As start-up opens it: for writing, then the run, the Saves cut short, the resume.
    VirtualClock clock;
    JournalOpen r = Journal::open(path, clock);
    if (r.status == JournalStatus::Ok) {
      Journal& j = *r.journal;
      j.startRun({"TARVO ver. 1.7", folder, true, {}});
      j.pendingSaves();
      if (std::optional<OpenSpecimen> open = j.lastOpenSpecimen())
        j.setSpecimenState(open->id, SpecimenState::Abandoned);
      readViews(j);
      j.endRun();
    }
  }
  fs::remove_all(w.run, ec);
  return 0;
}
