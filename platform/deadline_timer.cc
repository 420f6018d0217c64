#include "platform/deadline_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/poll_waiter.h"

namespace tarvo {

DeadlineTimer::DeadlineTimer() {
  fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

DeadlineTimer::~DeadlineTimer() {
  if (fd_ >= 0) ::close(fd_);
}

void DeadlineTimer::set(double seconds) {
  if (fd_ < 0) return;
  itimerspec spec{};
  const bool limited = timeLeft(seconds, &spec.it_value);
  // A zero it_value disarms the timer, so a deadline already reached fires at once.
  if (limited && spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
  if (!limited && !armed_) return;  // setting it again also clears a fired timer
  timerfd_settime(fd_, 0, &spec, nullptr);
  armed_ = limited;
}

}  // namespace tarvo
