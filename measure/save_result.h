// Save: the complete result goes to the data file as one record, then to the
// report as one block, each on the disk before Save returns.
#pragma once

#include "output/result_lines.h"
#include "state/run_state.h"

namespace tarvo {

// Writes the data record as record count + 1 (the data file closed and reopened after it)
// and then the report block, each synced to the disk, and only then counts the record. True
// when both were written. On any failure both files are put back as they were, nothing is
// counted, a "###" message says what failed and that nothing was saved, and the result stays
// as it is so Save can be pressed again. A data file or report that was removed or replaced
// since start-up is never written or created again. A run without output files writes
// nothing.
bool saveResult(RunState& st);

// The run's side of the record's report block besides the readings: holder, shape,
// orientation, tectonic mode, speed and time tags, date, P1-P4. The result area shows the
// same lines, so it draws from this context too.
ResultContext resultContext(const Wiring& wiring, const RunSettings& settings,
                            const MeasuredSpecimen& measured, const DataFiles& files,
                            const InstrumentLink& link);

}  // namespace tarvo
