// The lab database read back in the journal's own shapes: specimens as `tarvo journal` lists
// them and saved steps as the exports, plots and the view take them, for every instrument
// or one, each naming the instrument it came from. The readers of a folder's journal and
// of the lab give the same rows, the lab's being the union of its instruments'.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "lab/pg_connection.h"
#include "step/saved_step.h"

namespace tarvo {

struct LabSelection {
  JournalFilter filter;    // as for the journal: since, specimen
  std::string instrument;  // the instrument's name; empty for all
};

// Nullopt, with *error, when the lab cannot be read (no lab schema, another version, a
// role without the right to read).
std::optional<std::vector<SpecimenSummary>> readLabSpecimens(PgConnection& c, const LabSelection& s,
                                                             std::string* error);
// The steps whose Save was done, oldest first by the time of the Save.
std::optional<std::vector<SavedStep>> readLabSteps(PgConnection& c, const LabSelection& s,
                                                   std::string* error);
// Every instrument's name, as the lab knows them.
std::optional<std::vector<std::string>> readLabInstruments(PgConnection& c, std::string* error);

}  // namespace tarvo
