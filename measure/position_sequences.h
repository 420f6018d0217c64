// The position keys of the measuring routine: one position at a time with the
// semi-automatic and manual holders, the whole three-position cycle with the
// automatic holder; each reply is converted, stored and reduced.
#pragma once

#include "state/run_state.h"

namespace tarvo {

// While one lives, the position keys are refused with a beep: the Escape
// handler and the routine's own exchanges arm keys while the instrument is
// still busy, and a measurement must never start inside another exchange.
class InstrumentBusy {
 public:
  InstrumentBusy();
  ~InstrumentBusy();
  InstrumentBusy(const InstrumentBusy&) = delete;
  InstrumentBusy& operator=(const InstrumentBusy&) = delete;
  static bool busy();
};

// The handler of position key k (1-6).
void measurePosition(RunState& st, int k);

// After a sequence stopped (no reply, an Escape stop, a failed command): brings
// the automatic holder back to its initial orientation when it was left turned,
// and arms the Escape keys when the instrument reported a failure. Holder
// correction uses it too.
void stopAndRecover(RunState& st);

}  // namespace tarvo
