#include "platform/virtual_waiter.h"

#include <algorithm>
#include <limits>

#include "platform/serial.h"

namespace tarvo {

namespace {
// Passes without any progress of the clock before a wait counts as stuck.
constexpr long kStuckPasses = 200000;
}  // namespace

void VirtualWaiter::waitUntil(double deadline, bool watchSerial) {
  if (terminal_.inputReady()) {
    idlePasses_ = 0;
    return;
  }
  double now = clock_.now();
  double next = deadline;
  if (watchSerial && serial_ != nullptr && serial_->isOpen()) {
    double t = serial_->nextArrivalTime();
    if (t >= 0 && t <= now) {
      // A byte is already due: the caller may be about to read it. A caller that never
      // does (a prompt while the instrument talks) would spin here, so count the passes.
      if (++idlePasses_ > kStuckPasses) throw ScriptStuck{terminal_.screen().dump()};
      return;
    }
    if (t > now) next = std::min(next, t);
  }
  if (next == std::numeric_limits<double>::infinity()) throw ScriptStuck{terminal_.screen().dump()};
  idlePasses_ = 0;
  clock_.set(next);
}

}  // namespace tarvo
