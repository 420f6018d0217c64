// Placeholder until the measuring routine is written: F1 does nothing harmful.
#include "measure/measuring_routine.h"

namespace tarvo {
void startMeasuringRoutine(RunState&) {}
}  // namespace tarvo
