/*
 * Reads steps, specimens, interpretations and instrument history from a lab database for the
 * subcommands. The four public readers share one path that builds the connection string, connects,
 * runs the given read and reports a failure, so they differ only in the read they pass in. The
 * backlog line stands apart: it asks the local journal, not the lab.
 */
#include "cli/lab_source.h"

#include <ostream>

#include "lab/lab_reader.h"
#include "lab/pg_connection.h"
#include "text/escape_text.h"

namespace tarvo {

namespace {

// The return type is that of `read` itself, an optional, so each `return std::nullopt` fits
// whichever list the caller wants. The connection lives only for this call, so `read` must return
// data that does not depend on it. Each of the three ways to fail writes one line on `err` that
// starts with `command`.
template <class Read>
auto readLab(const LabSource& lab, const JournalFilter& filter, const std::string& command,
             std::ostream& err, Read read)
    -> decltype(read(std::declval<PgConnection&>(), LabSelection{}, nullptr)) {
  std::string why;
  std::optional<std::string> cs = labConnectionString(lab.url, &why);
  if (!cs) {
    err << command << ": " << escapeText(why) << "\n";
    return std::nullopt;
  }
  PgConnection c(*cs);
  if (!c.ok()) {
    err << command << ": " << escapeText(c.server())
        << ": cannot connect: " << escapeText(c.error()) << "\n";
    return std::nullopt;
  }
  auto got = read(c, LabSelection{filter, lab.instrument}, &why);
  if (!got) err << command << ": " << escapeText(c.server()) << ": " << escapeText(why) << "\n";
  return got;
}

}  // namespace

std::optional<std::vector<SavedStep>> labSavedSteps(const LabSource& lab,
                                                    const JournalFilter& filter,
                                                    const std::string& command, std::ostream& err) {
  return readLab(lab, filter, command, err, readLabSteps);
}

std::optional<std::vector<SpecimenSummary>> labSpecimens(const LabSource& lab,
                                                         const JournalFilter& filter,
                                                         const std::string& command,
                                                         std::ostream& err,
                                                         std::vector<SpecimenDetail>* details) {
  // The lambda adapts the four-argument reader to the three arguments readLab passes; `details`
  // may be null and is handed on as it is.
  return readLab(lab, filter, command, err,
                 [details](PgConnection& c, const LabSelection& s, std::string* why) {
                   return readLabSpecimens(c, s, why, details);
                 });
}

std::optional<std::vector<Interpretation>> labInterpretations(const LabSource& lab,
                                                              const JournalFilter& filter,
                                                              bool superseded,
                                                              const std::string& command,
                                                              std::ostream& err) {
  return readLab(lab, filter, command, err,
                 [superseded](PgConnection& c, const LabSelection& s, std::string* why) {
                   return readLabInterpretations(c, s, superseded, why);
                 });
}

std::optional<std::vector<InstrumentEntry>> labInstrumentHistory(const LabSource& lab,
                                                                 const JournalFilter& filter,
                                                                 const std::string& command,
                                                                 std::ostream& err) {
  return readLab(lab, filter, command, err, readLabInstrumentHistory);
}

std::string labBacklogLine(Journal& journal) {
  std::string line;
  // One part per lab, joined by "; ": backlogs of 3 and 1 give "3 rows not yet in lab A; 1 row not
  // yet in lab B". A lab with nothing outstanding is still named, with "0 rows".
  for (const std::string& lab : journal.labsPushedTo()) {
    long long n = journal.labBacklog(lab);
    line += (line.empty() ? "" : "; ") + std::to_string(n) + " row" + (n == 1 ? "" : "s") +
            " not yet in lab " + lab;
  }
  return line;
}

}  // namespace tarvo
