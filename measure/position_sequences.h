// The position keys of the measuring routine: one position at a time with the
// semi-automatic and manual holders, the whole three-position cycle with the
// automatic holder; each reply is converted, stored and reduced.
#pragma once

#include "reduce/vector_reduction.h"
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

// One reply with data of position k converted, stored and shown; `count` is the repetition
// count of its series (0 for none). A resumed specimen's stored replies go the same way.
struct TakenReading {
  ConvertedReading conv;
  bool stored = false;
};
TakenReading takeReading(const Wiring& wiring, const RunSettings& settings,
                         MeasuredSpecimen& measured, const DataFiles& files,
                         const InstrumentLink& link, RunJournal& journaling, MenuRequests& menu,
                         int k, int range, float r1, float r2, int& count, RepetitionStore& store);

// The handler of position key k (1-6).
void measurePosition(RunState& st, int k);

// After a sequence stopped (no reply, an Escape stop, a failed command): brings
// the automatic holder back to its initial orientation when it was left turned,
// and arms the Escape keys when the instrument reported a failure. Holder
// correction uses it too.
void stopAndRecover(const Wiring& wiring, const RunSettings& settings, MeasuredSpecimen& measured,
                    InstrumentLink& link);

}  // namespace tarvo
