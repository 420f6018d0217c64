// Save: the complete result goes to the data file as one record, then to the
// report as one block, each on the disk before Save returns.
#pragma once

#include "shell/run_state.h"

namespace tarvo {

// A new specimen: nothing of it has been written yet.
void beginSpecimenSave(RunState& st);

// Writes the data record (count + 1 only once it is on the disk; the data file
// closed and reopened after it) and then the report block. True when both were
// written. On a failure a "###" message says what was not written, and the
// result stays as it is so Save can be pressed again; a record already written
// is then written again in its own place, never added a second time. A run
// without output files writes nothing.
bool saveResult(RunState& st);

}  // namespace tarvo
