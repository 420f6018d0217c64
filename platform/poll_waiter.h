// The wait of the real program: blocks in poll() on the keyboard, the watched serial line
// and the signal self-pipe until one has input or the deadline comes, so an idle program
// uses no CPU.
#pragma once

#include <ctime>
#include <functional>

#include "platform/clock.h"
#include "platform/deadline_timer.h"
#include "platform/waiter.h"

namespace tarvo {

class PollWaiter : public InputWaiter {
 public:
  // `terminalFd` is the keyboard's descriptor (-1 for none); deadlines are on `clock`.
  // Installs the signal handlers (terminal_restore.h) if nothing has yet, since the wait
  // is where termination requests and resizes are noticed.
  PollWaiter(const Clock& clock, int terminalFd);

  void waitUntil(double deadline, bool watchSerial) override;
  bool keyboardQuiet() const override { return keyboardQuiet_; }

  // Runs `handler` (once, in normal context, from inside a wait) when a termination request
  // is first seen; it may close files and throw to unwind to the program's exit.
  void setTerminationHandler(std::function<void()> handler) { onTermination_ = std::move(handler); }

 private:
  bool serialHungUp(int fd);

  const Clock& clock_;
  int terminalFd_;
  bool terminalGone_ = false;
  bool terminationNoticed_ = false;
  bool keyboardQuiet_ = false;
  int hungSerialFd_ = -1;
  DeadlineTimer timer_;
  std::function<void()> onTermination_;
};

// The wait's timeout for `seconds` left to its deadline, to the nanosecond and never short
// of it (nothing left when the deadline has passed); false for an endless wait.
bool timeLeft(double seconds, timespec* out);

}  // namespace tarvo
