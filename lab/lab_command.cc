/*
 * Turns the words after "lab" into one init or push run and its exit status. runLabCommand parses
 * and checks them, has the connection string worked out, and only then hands over to init or push,
 * so bad usage ends before a connection or journal is opened. A push runs once over a journal and
 * a connection it opens itself, or with --follow gives the opened journal and a set of hooks to
 * followJournal, which makes its own connections. Text from arguments, server or journal goes
 * through escapeText before it is printed.
 */
#include "lab/lab_command.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <ostream>
#include <thread>

#include "journal/journal.h"
#include "lab/lab_follow.h"
#include "lab/lab_push.h"
#include "lab/pg_connection.h"
#include "platform/background_process.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/host_name.h"
#include "text/escape_text.h"

namespace tarvo {

namespace {

// Returns the status as well as printing, so a caller can end with one return statement. `why` may
// quote the user's own argument, hence the escaping.
int usage(std::ostream& err, const std::string& why) {
  err << "tarvo lab: " << escapeText(why) << "\n" << labUsageText();
  return 2;
}

int init(const std::string& cs, std::ostream& out, std::ostream& err) {
  PgConnection c(cs);
  if (!c.ok()) {
    err << "tarvo lab init: " << escapeText(c.server())
        << ": cannot connect: " << escapeText(c.error()) << "\n";
    return 1;
  }
  LabInit r = initLab(c);
  if (!r.ok) {
    err << "tarvo lab init: " << escapeText(c.server()) << ": " << escapeText(r.error) << "\n";
    return 1;
  }
  // Equal versions mean that no migration ran; a lab that went from 2 to 4 gets the second
  // wording.
  out << escapeText(c.server()) << ": lab schema "
      << (r.from == r.to
              ? "already at version " + std::to_string(r.to)
              : "brought from version " + std::to_string(r.from) + " to " + std::to_string(r.to))
      << "\n";
  return 0;
}

// What the options of a push asked for. runLabCommand fills it and sees to it that `instrument` is
// not left empty when neither the option nor the environment gives one. A parent of 0 means no
// process is watched, which is why --parent accepts nothing below 1.
struct PushWish {
  int batch = 500;
  std::string instrument;
  bool follow = false;
  int parent = 0;  // --parent PID: the follow ends when that process does
};

std::string utcNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // The format yields 20 characters for a four-digit year, as in 2031-05-06T07:08:09Z, so 32 bytes
  // hold it with its terminator.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Until the journal is there: the program that measures makes it.
bool awaitJournal(const std::string& path, const std::function<bool()>& stop) {
  // With an error_code, exists() does not throw: a path that cannot be examined counts as not
  // there yet, and the wait goes on.
  std::error_code ec;
  while (!std::filesystem::exists(path, ec)) {
    // Asked only while the file is missing; a journal already there gives true without a look at
    // `stop`.
    if (stop()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

// The journal a push reads; null after its message, with the exit status in `status`: 2 for
// a file that is no journal of this program's, 1 for one it cannot open now.
std::unique_ptr<Journal> openToPush(const std::string& path, const Clock& clock, std::ostream& err,
                                    int& status) {
  JournalOpen j = Journal::open(path, clock);
  if (j.status == JournalStatus::Ok) return std::move(j.journal);
  err << "tarvo lab push: " << escapeText(j.message) << "\n";
  // The two statuses that trying again would not cure give 2, the others 1. `status` is written
  // only here, so callers set it to 0 first and read it only after a null result.
  status =
      j.status == JournalStatus::NewerVersion || j.status == JournalStatus::NotADatabase ? 2 : 1;
  return nullptr;
}

// Waits for the journal, opens it and stays in followJournal until `stop` says so. The connection
// is left to followJournal, so a server that is down does not end the run here.
int follow(const std::string& cs, const std::string& path, const PushWish& w, std::ostream& out,
           std::ostream& err) {
  // A process whose parent has ended is given another parent, so a changed parent id means that
  // the watched process is gone. Without --parent this stays false and the follow runs until it is
  // killed.
  std::function<bool()> stop = [&w] { return w.parent && parentProcessId() != w.parent; };
  // The parent ended before a journal appeared: there was nothing to send, which is no failure.
  if (!awaitJournal(path, stop)) return 0;
  MonotonicClock clock;
  int status = 0;
  std::unique_ptr<Journal> journal = openToPush(path, clock, err, status);
  if (!journal) return status;
  FollowOptions o;
  o.connection = cs;
  o.push.batchRows = w.batch;
  o.push.instrument = w.instrument;
  FollowHooks h;
  h.stop = stop;
  // Sleeps in slices of 200 ms, because a retry pause can last 60 s and the end of the parent
  // should be noticed long before that. The steady clock keeps the pause right when the wall clock
  // is set.
  h.sleep = [&stop](double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!stop() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  };
  // std::endl flushes each line, so a log file shows it at once although the process keeps
  // running.
  h.log = [&out](const std::string& line) {
    out << utcNow() << " " << escapeText(line) << std::endl;
  };
  out << utcNow() << " following " << escapeText(path) << " as instrument "
      << escapeText(w.instrument) << std::endl;
  followJournal(*journal, o, h);
  return 0;
}

// Opens the journal before the connection, so a journal that cannot be used is reported without
// waiting for a server.
int push(const std::string& cs, const std::string& hostFolder, const PushWish& w, std::ostream& out,
         std::ostream& err) {
  std::string path = journalPathIn(hostFolder);
  if (w.follow) return follow(cs, path, w, out, err);
  MonotonicClock clock;
  int status = 0;
  std::unique_ptr<Journal> journal = openToPush(path, clock, err, status);
  if (!journal) return status;
  PgConnection c(cs);
  if (!c.ok()) {
    err << "tarvo lab push: " << escapeText(c.server())
        << ": cannot connect: " << escapeText(c.error()) << "\n";
    return 1;
  }
  PushOptions o;
  o.batchRows = w.batch;
  o.instrument = w.instrument;
  // Started after the connection is made: the seconds printed are those of the push alone.
  auto t0 = std::chrono::steady_clock::now();
  PushReport r = pushJournal(*journal, c, o);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Printed before r.ok is looked at, so after a failure the tables finished before it are still
  // listed. Tables with nothing new are left out.
  for (const TablePush& t : r.tables)
    if (t.sent || t.alreadyThere)
      out << std::left << std::setw(20) << t.table << std::right << std::setw(9) << t.sent
          << " sent" << std::setw(9) << t.alreadyThere << " already there\n";
  if (!r.ok) {
    err << "tarvo lab push: " << escapeText(c.server()) << ": " << escapeText(r.error) << "\n";
    return 1;
  }
  out << escapeText(c.server()) << ": every row of " << escapeText(path) << " is there (" << r.sent
      << " sent, " << r.alreadyThere << " already there, " << r.batches << " batches, "
      << std::fixed << std::setprecision(2) << secs << " s)\n";
  return 0;
}

}  // namespace

std::string labUsageText() {
  return "usage: tarvo lab init URL\n"
         "       tarvo lab push [URL] [--batch N] [--instrument NAME] [--follow]\n"
         "  URL: a PostgreSQL connection URI (postgresql://user@host/db?sslmode=verify-full),\n"
         "       key=value pairs, or a service name from pg_service.conf; without it, libpq's\n"
         "       environment (PGSERVICE, PGHOST, PGDATABASE ...). Passwords only from\n"
         "       ~/.pgpass, PGPASSFILE or PGPASSWORD, never in URL.\n"
         "  init  creates the lab schema in that database, or brings it up to date, and the\n"
         "        roles tarvo_instrument (insert only) and tarvo_analysis (read only)\n"
         "  push  sends every row of this folder's journal the lab has not acknowledged,\n"
         "        N rows (500) per transaction; a row already there is skipped\n"
         "  --instrument NAME  what the lab calls this folder's instrument (default\n"
         "        $TARVO_INSTRUMENT, else the computer's name)\n"
         "  --follow  keeps running: pushes whenever the journal changes (looked at once a\n"
         "        second), and while the server is down tries again after 1, 2, 4 ... 60 s\n"
         "  The program pushes by itself when $TARVO_LAB names the lab (URL or service):\n"
         "  it runs tarvo lab push --follow beside it, its output in TARVOLAB.LOG.\n";
}

int runLabCommand(const std::vector<std::string>& args, const std::string& hostFolder,
                  std::ostream& out, std::ostream& err) {
  ParseRules rules;
  rules.positionals = true;
  // `true` marks an option that takes a value. Words that are no option come back in the same list
  // and end up in `words` below.
  ParsedOptions p = parseOptions(args,
                                 {{"--batch", true},
                                  {"--instrument", true},
                                  {"--follow"},
                                  {"--parent", true},
                                  {"--help"},
                                  {"-h"}},
                                 rules);
  if (p.error != OptionError::None) return usage(err, "cannot use \"" + p.argument + "\"");
  std::vector<std::string> words;
  PushWish w;
  // Accepts a value only if all of it is a number within low..high, and leaves `to` alone
  // otherwise. For "12x" stoi gives 12 with used = 2, but the size is 3, so it is refused. stoi
  // throws on text without digits and on numbers too large for int; the catch turns both into
  // false.
  auto number = [](const std::string& v, int low, int high, int& to) {
    try {
      std::size_t used = 0;
      int n = std::stoi(v, &used);
      if (used != v.size() || n < low || n > high) return false;
      to = n;
      return true;
    } catch (...) {
      return false;
    }
  };
  for (const GivenOption& g : p.options) {
    // Options are taken in the order given: a bad --batch before --help is still an error, one
    // after it is not looked at.
    if (g.name == "--help" || g.name == "-h") {
      out << labUsageText();
      return 0;
    }
    if (g.name == "--batch") {
      if (!number(g.value, 1, 100000, w.batch))
        return usage(err, "--batch takes a number of rows from 1 to 100000");
    } else if (g.name == "--parent") {
      if (!number(g.value, 1, 1 << 30, w.parent)) return usage(err, "--parent takes a process id");
    } else if (g.name == "--instrument") {
      if (g.value.empty()) return usage(err, "--instrument needs a name");
      w.instrument = g.value;
    } else if (g.name == "--follow") {
      w.follow = true;
    } else {
      words.push_back(g.value);
    }
  }
  // An empty TARVO_INSTRUMENT counts as unset, and the host name is then used.
  if (w.instrument.empty()) {
    const char* env = std::getenv("TARVO_INSTRUMENT");
    w.instrument = env && *env ? env : hostName();
  }
  if (words.empty()) return usage(err, "init or push?");
  const std::string& what = words[0];
  // words[0] is the command itself, so init needs exactly two words and push one or two.
  if ((what == "init" && words.size() != 2) || (what == "push" && words.size() > 2) ||
      (what != "init" && what != "push"))
    return usage(err, what == "init"   ? "init takes one URL"
                      : what == "push" ? "push takes at most one URL"
                                       : "unknown command \"" + what + "\"");
  std::string why;
  // Done before the connection so that a refused URL gives status 2, as other bad usage does, and
  // not the 1 of a failed connection.
  std::optional<std::string> cs = labConnectionString(words.size() > 1 ? words[1] : "", &why);
  if (!cs) {
    err << "tarvo lab " << what << ": " << escapeText(why) << "\n";
    return 2;
  }
  return what == "init" ? init(*cs, out, err) : push(*cs, hostFolder, w, out, err);
}

}  // namespace tarvo
