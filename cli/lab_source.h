// `--lab URL` for the subcommands that read: the lab database in place of this folder's
// journal, in the same shapes, each row naming its instrument (docs/LAB.md).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "lab/lab_reader.h"
#include "step/saved_step.h"

namespace tarvo {

struct LabSource {
  std::string url;         // as given to --lab; empty: the folder's journal
  std::string instrument;  // --instrument NAME; empty for every instrument
};

// The lab's done steps, or nullopt after one line "COMMAND: ..." on `err` (a password in
// the URL, the server not to be reached, no lab schema there).
std::optional<std::vector<SavedStep>> labSavedSteps(const LabSource& lab,
                                                    const JournalFilter& filter,
                                                    const std::string& command, std::ostream& err);
// With `details`, each specimen's readings, tries and check too, in the list's order.
std::optional<std::vector<SpecimenSummary>> labSpecimens(
    const LabSource& lab, const JournalFilter& filter, const std::string& command,
    std::ostream& err, std::vector<SpecimenDetail>* details = nullptr);
// Every kept fit, the superseded ones too when `superseded`.
std::optional<std::vector<Interpretation>> labInterpretations(const LabSource& lab,
                                                              const JournalFilter& filter,
                                                              bool superseded,
                                                              const std::string& command,
                                                              std::ostream& err);
std::optional<std::vector<InstrumentEntry>> labInstrumentHistory(const LabSource& lab,
                                                                 const JournalFilter& filter,
                                                                 const std::string& command,
                                                                 std::ostream& err);

// The journal's line about what the labs it was pushed to do not hold yet; empty when it
// was never pushed.
std::string labBacklogLine(Journal& journal);

}  // namespace tarvo
