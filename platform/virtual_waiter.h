// The wait of tests: instead of blocking, it moves the virtual clock to the next thing
// that can happen — the deadline or the instrument's next byte — so long waits take no
// real time. A wait that can never end throws ScriptStuck instead of hanging the test.
#pragma once

#include "platform/clock.h"
#include "platform/terminal_scripted.h"
#include "platform/waiter.h"

namespace tarvo {

class VirtualWaiter : public InputWaiter {
 public:
  VirtualWaiter(VirtualClock& clock, ScriptedTerminal& terminal)
      : clock_(clock), terminal_(terminal) {}
  void waitUntil(double deadline, bool watchSerial) override;

 private:
  VirtualClock& clock_;
  ScriptedTerminal& terminal_;
  long idlePasses_ = 0;
};

}  // namespace tarvo
