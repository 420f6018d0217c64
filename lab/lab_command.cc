#include "lab/lab_command.h"

#include <chrono>
#include <iomanip>
#include <ostream>

#include "journal/journal.h"
#include "lab/lab_push.h"
#include "lab/pg_connection.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "text/escape_text.h"

namespace tarvo {

namespace {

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
  out << escapeText(c.server()) << ": lab schema "
      << (r.from == r.to
              ? "already at version " + std::to_string(r.to)
              : "brought from version " + std::to_string(r.from) + " to " + std::to_string(r.to))
      << "\n";
  return 0;
}

int push(const std::string& cs, const std::string& hostFolder, int batch, std::ostream& out,
         std::ostream& err) {
  std::string path = journalPathIn(hostFolder);
  MonotonicClock clock;
  JournalOpen j = Journal::open(path, clock);
  if (j.status != JournalStatus::Ok) {
    err << "tarvo lab push: " << escapeText(j.message) << "\n";
    return j.status == JournalStatus::NewerVersion || j.status == JournalStatus::NotADatabase ? 2
                                                                                              : 1;
  }
  PgConnection c(cs);
  if (!c.ok()) {
    err << "tarvo lab push: " << escapeText(c.server())
        << ": cannot connect: " << escapeText(c.error()) << "\n";
    return 1;
  }
  PushOptions o;
  o.batchRows = batch;
  auto t0 = std::chrono::steady_clock::now();
  PushReport r = pushJournal(*j.journal, c, o);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
         "       tarvo lab push [URL] [--batch N]\n"
         "  URL: a PostgreSQL connection URI (postgresql://user@host/db?sslmode=verify-full),\n"
         "       key=value pairs, or a service name from pg_service.conf; without it, libpq's\n"
         "       environment (PGSERVICE, PGHOST, PGDATABASE ...). Passwords only from\n"
         "       ~/.pgpass, PGPASSFILE or PGPASSWORD, never in URL.\n"
         "  init  creates the lab schema in that database, or brings it up to date, and the\n"
         "        roles tarvo_instrument (insert only) and tarvo_analysis (read only)\n"
         "  push  sends every row of this folder's journal the lab has not acknowledged,\n"
         "        N rows (500) per transaction; a row already there is skipped\n";
}

int runLabCommand(const std::vector<std::string>& args, const std::string& hostFolder,
                  std::ostream& out, std::ostream& err) {
  ParseRules rules;
  rules.positionals = true;
  ParsedOptions p = parseOptions(args, {{"--batch", true}, {"--help"}, {"-h"}}, rules);
  if (p.error != OptionError::None) return usage(err, "cannot use \"" + p.argument + "\"");
  std::vector<std::string> words;
  int batch = 500;
  for (const GivenOption& g : p.options) {
    if (g.name == "--help" || g.name == "-h") {
      out << labUsageText();
      return 0;
    }
    if (g.name == "--batch") {
      try {
        std::size_t used = 0;
        batch = std::stoi(g.value, &used);
        if (used != g.value.size() || batch < 1 || batch > 100000) throw 0;
      } catch (...) {
        return usage(err, "--batch takes a number of rows from 1 to 100000");
      }
    } else {
      words.push_back(g.value);
    }
  }
  if (words.empty()) return usage(err, "init or push?");
  const std::string& what = words[0];
  if ((what == "init" && words.size() != 2) || (what == "push" && words.size() > 2) ||
      (what != "init" && what != "push"))
    return usage(err, what == "init"   ? "init takes one URL"
                      : what == "push" ? "push takes at most one URL"
                                       : "unknown command \"" + what + "\"");
  std::string why;
  std::optional<std::string> cs = labConnectionString(words.size() > 1 ? words[1] : "", &why);
  if (!cs) {
    err << "tarvo lab " << what << ": " << escapeText(why) << "\n";
    return 2;
  }
  return what == "init" ? init(*cs, out, err) : push(*cs, hostFolder, batch, out, err);
}

}  // namespace tarvo
