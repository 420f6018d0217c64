// A specimen the last run left in the middle of its positions: offered at the next start,
// and on "Y" restored and continued at its next position.
#pragma once

#include "state/run_state.h"

namespace tarvo {

// The setting now in force that differs from the one `s` was measured with ("holder type",
// "speed", "volume", "gain or phase", "holder values"); nullptr when none does.
const char* changedSetting(const InstrumentConfig& config, const SpecimenStart& s);

// Asks whether to resume the specimen st.journal says is still open. "Y": the specimen, its
// parameters and the positions measured are restored and the routine waits for the next
// position. "N", or settings that changed since (said in one "***" line), mark it abandoned.
// True when the routine was resumed. Does nothing without a journal or an instrument link.
bool offerResume(RunState& st);

}  // namespace tarvo
