// Settles, at start-up, each Save the journal says began and did not end, so that the data
// file and the report both hold its result or neither does.
#pragma once

#include <string>
#include <vector>

#include "state/run_state.h"

namespace tarvo {

enum class RecoveryOutcome {
  Finished,  // what was missing was written from the journal's bytes
  Undone,    // both files cut back to their lengths before the Save
  Changed,   // a file holds what this Save cannot have written: left alone
  Pending,   // the files are not there (a diskette not inserted): tried at the next start
};

struct SaveRecovery {
  std::string specimen;
  int recordNumber = 0;
  RecoveryOutcome outcome = RecoveryOutcome::Pending;
};

// Settles every pending Save in st.journaling().journal() and tells the operator in one "***" line
// each what was done, then waits for a key when there was anything to tell. Does nothing without a
// journal.
std::vector<SaveRecovery> recoverPendingSaves(const Wiring& wiring, const RunJournal& journaling);

// The settling of one Save, without the screen.
RecoveryOutcome settlePendingSave(Journal& journal, const PendingSave& save);

}  // namespace tarvo
