// A specimen the last run left in the middle of its positions: offered at the next start,
// and on "Y" restored and continued at its next position.
#pragma once

#include <functional>

#include "state/run_state.h"

namespace tarvo {

// The setting now in force that differs from the one `s` was measured with ("holder type",
// "speed", "volume", "gain or phase", "holder values"); nullptr when none does. Values are
// compared as ZUZOR4.CFG holds them, since a restart reads them back from there. With
// `holderType` false the holder type and shape are left out.
const char* changedSetting(const InstrumentConfig& config, const SpecimenStart& s,
                           bool holderType = true);

// Asks whether to resume the specimen st.journaling().journal() says is still open. "Y": the
// specimen, its parameters and the positions measured are restored and the routine waits for the
// next position. "N", or settings that changed since (said in one "***" line), mark it abandoned.
// A holder type chosen in the program and never saved to ZUZOR4.CFG is no change: the
// question names it, and "Y" selects it again, then calls `prepareMenu` so the menu cycle
// is set up for that holder. True when the routine was resumed. Does nothing without a
// journal or an instrument link.
bool offerResume(RunState& st, const std::function<void()>& prepareMenu = {});

}  // namespace tarvo
