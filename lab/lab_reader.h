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

// What the journal shows below a specimen's row: its readings in the order taken, the
// tries of its positions and its latest check.
struct SpecimenDetail {
  std::vector<StoredReading> readings;
  std::vector<StoredTry> tries;
  std::optional<SpecimenCheck> check;
};

// Nullopt, with *error, when the lab cannot be read (no lab schema, another version, a
// role without the right to read). With `details`, each specimen's too, in the list's order.
std::optional<std::vector<SpecimenSummary>> readLabSpecimens(
    PgConnection& c, const LabSelection& s, std::string* error,
    std::vector<SpecimenDetail>* details = nullptr);
// The steps whose Save was done, oldest first by the time of the Save.
std::optional<std::vector<SavedStep>> readLabSteps(PgConnection& c, const LabSelection& s,
                                                   std::string* error);
// The kept fits by the time they were made; only those standing unless `superseded`. A
// fit is superseded once the lab holds one that replaced it, from whichever instrument.
std::optional<std::vector<Interpretation>> readLabInterpretations(PgConnection& c,
                                                                  const LabSelection& s,
                                                                  bool superseded,
                                                                  std::string* error);
// The calibrations and holder corrections made since the selection's date, by time.
std::optional<std::vector<InstrumentEntry>> readLabInstrumentHistory(PgConnection& c,
                                                                     const LabSelection& s,
                                                                     std::string* error);
// Every instrument's name, as the lab knows them.
std::optional<std::vector<std::string>> readLabInstruments(PgConnection& c, std::string* error);

}  // namespace tarvo
