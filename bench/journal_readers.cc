// The readers of the journal at the sizes a busy instrument reaches: journals of N saved
// specimens (4-6 readings each) built through the journal's own write API, the calls a Save
// makes, then each reader timed on them, as the program it is where it is one.
//
// Usage: journal_readers TARVO CACHE_DIR SIZE...
// A journal of SIZE is built once into CACHE_DIR/journal-SIZE and kept there. Prints one
// row per reader and size, then the table of each reader's figures beside its target and
// its growth between the two largest sizes (the exponent of n).
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/view_command.h"
#include "journal/journal.h"
#include "platform/clock.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

// Bumped when what a journal holds changes, so that a cached one is built again.
constexpr const char* kShape = "shape 1";
constexpr int kStepsPerName = 5;
const char* kNotes[kStepsPerName] = {"NRM", "AF5", "AF10", "AF20", "AF40"};

std::string nameOf(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "S%05d", i / kStepsPerName);
  return buf;
}

double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

SpecimenStart specimen(int i) {
  SpecimenStart s;
  s.name = nameOf(i);
  s.note = kNotes[i % kStepsPerName];
  s.inputWay = "keyboard";
  const double a[6] = {120.5, 30.25, 10, 35, 0, 0};
  for (int k = 0; k < 6; ++k) s.angles[k] = {std::to_string(a[k]), a[k]};
  s.orientationParams = {0, 0, 0, 0};
  s.volume = 10.8;
  s.holderType = HolderType::Manual;
  s.positions = 4 + i % 3;
  s.gain = 1.02;
  s.phase = -3.5;
  return s;
}

// A journal of n saved specimens in `dir`, written as the program writes one.
bool build(const fs::path& dir, int n) {
  VirtualClock clock;
  JournalOptions options;
  JournalOpen opened = Journal::open(journalPathIn(dir.string()), clock, options);
  if (opened.status != JournalStatus::Ok) {
    std::fprintf(stderr, "journal_readers: %s\n", opened.message.c_str());
    return false;
  }
  Journal& j = *opened.journal;
  const std::string record(82, 'R'), block(640, 'B');
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    if (i % 500 == 0) {
      if (i > 0) ok = ok && j.endRun();
      ok = ok && j.startRun({"TARVO bench", dir.string(), true, {{"COM1", "/dev/pts/9", ""}}});
      ok = ok && j.setRunFiles({dir.string(), "DATA.TK4", "DATA.TXT"});
      ok = ok && j.addCalibration({RotationSpeed::High, "G 1.02 -3.5", 1.02, -3.5, true});
    }
    clock.advance(60);
    RowId sp = 0, result = 0, save = 0;
    ok = ok && j.startSpecimen(specimen(i), sp);
    for (int p = 1; p <= 4 + i % 3; ++p) {
      ReadingEvent r;
      r.specimen = sp;
      r.position = p;
      r.repetition = 1;
      r.reply = "G+01234+00567 3";
      r.range = 3;
      r.before1 = r.after1 = 1.234 + p;
      r.before2 = r.after2 = 0.567 - p;
      r.stored = true;
      ok = ok && j.addReading(r);
    }
    ResultEvent res;
    res.specimen = sp;
    res.x = 1.5 + i % 7;
    res.y = -0.5 + i % 3;
    res.z = 2.0 / (1 + i % kStepsPerName);
    res.exponent = -3;
    res.modulus = std::sqrt(res.x * res.x + res.y * res.y + res.z * res.z);
    res.precision = 1.2;
    res.deviation = 0.01;
    for (int k = 0; k < 4; ++k) {
      res.dec[k] = 10.0 * k + i % 360;
      res.inc[k] = 45.0 - k;
    }
    ok = ok && j.addResult(res, result);
    SaveBegin b{sp, result, "DATA.TK4", "DATA.TXT", i + 1, record, block, 82LL * i, 640LL * i};
    ok = ok && j.beginSave(b, save) && j.setSaveState(save, SaveState::RecordWritten) &&
         j.setSaveState(save, SaveState::ReportWritten) && j.setSaveState(save, SaveState::Done);
  }
  ok = ok && j.endRun();
  if (!ok) std::fprintf(stderr, "journal_readers: building: %s\n", j.lastError().c_str());
  return ok;
}

// The cached journal of n, built when missing (in a memory folder when there is one: every
// event's sync there costs nothing).
fs::path journalOf(const fs::path& cache, int n) {
  fs::path dir = cache / ("journal-" + std::to_string(n));
  fs::path stamp = dir / "SHAPE";
  std::ifstream in(stamp);
  std::string got;
  std::getline(in, got);
  // A journal of an older schema is built again: the readers take only the newest.
  const std::string shape =
      std::string(kShape) + ", version " + std::to_string(journalMigrations().size());
  if (got == shape && fs::exists(journalPathIn(dir.string()))) return dir;
  fs::remove_all(dir);
  fs::path work = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  work /= "tarvo-journal-bench-" + std::to_string(getpid());
  fs::remove_all(work);
  fs::create_directories(work);
  double t0 = seconds();
  std::fprintf(stderr, "journal_readers: building the journal of %d (once) ...\n", n);
  if (!build(work, n)) std::exit(1);
  fs::create_directories(dir);
  fs::copy_file(journalPathIn(work.string()), journalPathIn(dir.string()));
  fs::remove_all(work);
  std::ofstream(stamp) << shape << "\n";
  std::fprintf(stderr, "journal_readers: built in %.1f s\n", seconds() - t0);
  return dir;
}

struct Run {
  double ms = 0;
  double peakMb = 0;
  int status = -1;
  std::string err;
};

// Runs TARVO ARGS in `dir`, stdout to `out`; its wall time, peak memory and stderr.
Run run(const std::string& tarvo, const fs::path& dir, const std::vector<std::string>& args,
        const std::string& out = "/dev/null") {
  fs::path errPath =
      fs::temp_directory_path() / ("journal-readers-err-" + std::to_string(getpid()));
  double t0 = seconds();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int nul = open("/dev/null", O_RDONLY);
    dup2(nul, 0);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tarvo.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tarvo.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  Run r;
  r.ms = (seconds() - t0) * 1000;
  r.peakMb = use.ru_maxrss / 1024.0;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  std::ifstream e(errPath);
  std::stringstream ss;
  ss << e.rdbuf();
  r.err = ss.str();
  fs::remove(errPath);
  return r;
}

// The median of `times` runs of the command.
Run median(int times, const std::string& tarvo, const fs::path& dir,
           const std::vector<std::string>& args) {
  std::vector<Run> runs;
  for (int k = 0; k < times; ++k) runs.push_back(run(tarvo, dir, args));
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
  return runs[runs.size() / 2];
}

// The median time in ms of `times` calls of f.
template <class F>
double medianMs(int times, F f) {
  std::vector<double> t;
  for (int k = 0; k < times; ++k) {
    double t0 = seconds();
    f();
    t.push_back((seconds() - t0) * 1000);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The mean time in ms of `times` calls of f: paging now and then reads a page, which a
// median would leave out.
template <class F>
double meanMs(int times, F f) {
  double t0 = seconds();
  for (int k = 0; k < times; ++k) f();
  return (seconds() - t0) * 1000 / times;
}

long long bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long v = 0;
  while (io >> key >> v)
    if (key == "rchar:") return v;
  return 0;
}

// One figure of one reader: its values by size, its target, how it is judged.
struct Figure {
  std::string what, unit, target;
  double limit = 0;          // the value at the largest size must not exceed it (0: none)
  double ratioLimit = 0;     // largest / smallest size at most (0: none)
  double exponentLimit = 0;  // growth exponent between the two largest sizes at most (0: none)
  std::map<int, double> values;
};

std::vector<Figure> figures;
Figure& figure(const std::string& what, const std::string& unit, const std::string& target,
               double limit, double ratioLimit = 0, double exponentLimit = 0) {
  for (Figure& f : figures)
    if (f.what == what) return f;
  figures.push_back({what, unit, target, limit, ratioLimit, exponentLimit, {}});
  return figures.back();
}

// The middle leaf page of the saves table, from SQLite's page table (dbstat): its number
// (from 1; 0 when it cannot be had) and *size.
long long savesMiddlePage(const fs::path& file, long long* size) {
  sqlite3* db = nullptr;
  long long page = 0;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    const char* sql =
        "SELECT pageno, pgsize FROM dbstat WHERE name = 'saves' AND pagetype = 'leaf' ORDER BY "
        "pageno "
        "LIMIT 1 OFFSET (SELECT count(*) / 2 FROM dbstat WHERE name = 'saves' AND "
        "pagetype = 'leaf')";
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      page = sqlite3_column_int64(s, 0);
      *size = sqlite3_column_int64(s, 1);
    } else
      std::fprintf(stderr, "journal_readers: no page table: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return page;
}

bool damagedPageIsReported(const std::string& tarvo, const fs::path& source, bool& reported) {
  fs::path dir =
      fs::temp_directory_path() / ("journal-readers-damaged-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path file = journalPathIn(dir.string());
  fs::copy_file(journalPathIn(source.string()), file);
  {
    // The middle leaf page of the Saves overwritten: every reader goes through them, and
    // meets the damage after it has written part of its answer. (The middle of the file is
    // as likely an index page that a full reader never reads: it has nothing to report.)
    long long size = 0;
    long long page = savesMiddlePage(file, &size);
    if (page <= 0) return false;
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((page - 1) * size);
    std::string junk(static_cast<std::size_t>(size), '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  reported = true;
  const std::vector<std::vector<std::string>> readers = {
      {"journal"}, {"export", "csv", "-"}, {"export", "magic", "OUT"}, {"journal", "--csv"}};
  for (const auto& args : readers) {
    Run r = run(tarvo, dir, args);
    bool named = r.err.find(file.string()) != std::string::npos ||
                 r.err.find(kJournalFileName) != std::string::npos;
    bool ok = r.status != 0 && named && r.err.find("malformed") != std::string::npos;
    std::string cmd;
    for (const std::string& a : args) cmd += " " + a;
    std::printf("  damaged page: tarvo%s: exit %d, %s", cmd.c_str(), r.status,
                r.err.empty() ? "(no message)\n" : r.err.c_str());
    reported = reported && ok;
  }
  fs::remove_all(dir);
  return true;
}

void measure(const std::string& tarvo, const fs::path& dir, int n, bool largest) {
  const std::string one = nameOf(n / 2);
  fs::path scratch = fs::temp_directory_path() / ("journal-readers-" + std::to_string(getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);

  Run plot = median(5, tarvo, dir, {"plot", one, "-o", (scratch / "one.svg").string()});
  if (plot.status != 0) std::fprintf(stderr, "plot: %s", plot.err.c_str());
  figure("tarvo plot one specimen", "ms", "<= 50, 2x of 1k", 50, 2).values[n] = plot.ms;
  Run js = median(5, tarvo, dir, {"journal", "--specimen", one});
  figure("tarvo journal --specimen", "ms", "<= 50, 2x of 1k", 50, 2).values[n] = js.ms;

  // The view in this process: what it reads and draws before its first screen, then pages.
  {
    std::ostringstream out, err;
    std::unique_ptr<ViewSession> session;
    double first = medianMs(3, [&] {
      int status = 0;
      session = prepareView({}, dir.string(), out, err, status);
      if (session) viewScreen(session->state);
    });
    figure("tarvo view, first screen", "ms", "<= 100", 100).values[n] = first;
    if (session) {
      const std::string pageUp("\0I", 2), up("\0H", 2);
      // Nine pages up from the end: as far as the smallest journal's list (200 names) goes,
      // so each size pays for the same pages.
      double page = meanMs(9, [&] {
        viewKey(session->state, pageUp, 0);
        viewScreen(session->state);
      });
      figure("tarvo view, a page up the list", "ms", "<= 50, 2x of 1k", 50, 2).values[n] = page;
      double choose = meanMs(21, [&] {
        viewKey(session->state, up, 0);
        viewScreen(session->state);
      });
      figure("tarvo view, one specimen chosen", "ms", "<= 50, 2x of 1k", 50, 2).values[n] = choose;
      // --follow: the check it makes when nothing was saved, and its share of a core at
      // one check a second.
      session->state.follow = true;
      double check = medianMs(21, [&] { followJournal(*session); });
      figure("tarvo view --follow, nothing new", "% CPU", "<= 0.1", 0.1).values[n] =
          check / 1000 * 100;
    }
  }
  {
    // Start-up: the journal opened for writing, the Saves pending and the specimen left open.
    fs::path copy = scratch / "start";
    fs::create_directories(copy);
    fs::copy_file(journalPathIn(dir.string()), journalPathIn(copy.string()));
    VirtualClock clock;
    // A copied file takes an identity of its own at its first open, written and synced once:
    // the start measured is every later one, in the folder the journal lives in.
    Journal::open(journalPathIn(copy.string()), clock).journal.reset();
    long long before = bytesRead();
    double t0 = seconds();
    JournalOpen opened = Journal::open(journalPathIn(copy.string()), clock);
    if (opened.journal) {
      opened.journal->pendingSaves();
      opened.journal->lastOpenSpecimen();
    }
    double ms = (seconds() - t0) * 1000;
    double mb = (bytesRead() - before) / 1048576.0;
    opened.journal.reset();
    figure("start-up: pending Saves, open specimen", "ms", "<= 50", 50).values[n] = ms;
    figure("start-up: bytes read", "MB", "<= 1", 1).values[n] = mb;
  }

  int times = largest ? 1 : 3;
  Run csv = median(times, tarvo, dir, {"export", "csv", (scratch / "all.csv").string(), "--force"});
  if (csv.status != 0) std::fprintf(stderr, "export csv: %s", csv.err.c_str());
  figure("tarvo export csv", "ms", "exp <= 1.1", 0, 0, 1.1).values[n] = csv.ms;
  figure("tarvo export csv, peak memory", "MB", "<= 64", 64).values[n] = csv.peakMb;
  Run magic =
      median(times, tarvo, dir, {"export", "magic", (scratch / "magic").string(), "--force"});
  if (magic.status != 0) std::fprintf(stderr, "export magic: %s", magic.err.c_str());
  figure("tarvo export magic", "ms", "exp <= 1.1", 0, 0, 1.1).values[n] = magic.ms;
  figure("tarvo export magic, peak memory", "MB", "<= 64", 64).values[n] = magic.peakMb;
  Run all = median(times, tarvo, dir, {"journal"});
  figure("tarvo journal", "ms", "exp <= 1.1", 0, 0, 1.1).values[n] = all.ms;
  figure("tarvo journal, peak memory", "MB", "<= 64", 64).values[n] = all.peakMb;
  fs::remove_all(scratch);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: journal_readers TARVO CACHE_DIR SIZE...\n");
    return 2;
  }
  std::string tarvo = fs::absolute(argv[1]).string();
  fs::path cache = fs::absolute(argv[2]);
  std::vector<int> sizes;
  for (int i = 3; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  std::sort(sizes.begin(), sizes.end());
  fs::path biggest;
  for (int n : sizes) {
    fs::path dir = journalOf(cache, n);
    measure(tarvo, dir, n, n == sizes.back());
    biggest = dir;
  }
  bool reported = false;
  damagedPageIsReported(tarvo, biggest, reported);

  const int small = sizes.front(), big = sizes.back();
  const int before = sizes.size() > 1 ? sizes[sizes.size() - 2] : small;
  std::printf("\n%-40s", "journal reader");
  for (int n : sizes) std::printf(" %10s", (std::to_string(n / 1000) + "k").c_str());
  std::printf("  %-6s %-16s %6s  %s\n", "unit", "target", "growth", "");
  bool all = true;
  for (const Figure& f : figures) {
    std::printf("%-40s", f.what.c_str());
    for (int n : sizes) std::printf(" %10.3f", f.values.count(n) ? f.values.at(n) : NAN);
    double vBig = f.values.at(big), vBefore = f.values.at(before), vSmall = f.values.at(small);
    double growth = big > before && vBefore > 0
                        ? std::log(vBig / vBefore) / std::log(double(big) / before)
                        : NAN;
    bool ok = true;
    if (f.limit > 0) ok = ok && vBig <= f.limit;
    // A ratio of two figures of a millisecond or less is noise: within 1 ms counts as met.
    if (f.ratioLimit > 0) ok = ok && (vBig <= f.ratioLimit * vSmall || vBig - vSmall <= 1.0);
    if (f.exponentLimit > 0 && big > before) ok = ok && growth <= f.exponentLimit;
    all = all && ok;
    std::printf("  %-6s %-16s %6.2f  %s\n", f.unit.c_str(), f.target.c_str(), growth,
                ok ? "ok" : "MISSED");
  }
  std::printf("%-40s %s\n", "damaged page: readers exit non-zero, name it",
              reported ? "ok" : "MISSED");
  std::printf(
      "(growth: the exponent of n between %dk and %dk; \"2x of 1k\": at most twice the "
      "smallest size's figure, or within 1 ms of it)\n",
      before / 1000, big / 1000);
  return all && reported ? 0 : 3;
}
