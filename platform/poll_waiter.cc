#include "platform/poll_waiter.h"

#include <poll.h>

#include <algorithm>
#include <cmath>

#include "platform/serial.h"
#include "platform/terminal_restore.h"

namespace tarvo {

namespace {

constexpr short kGone = POLLHUP | POLLERR | POLLNVAL;

// Waits longer than this are cut to it; the loop around the wait simply waits again.
constexpr double kLongestWait = 1e6;

}  // namespace

bool timeLeft(double seconds, timespec* out) {
  if (std::isinf(seconds) && seconds > 0) return false;
  if (!(seconds > 0)) seconds = 0;
  seconds = std::min(seconds, kLongestWait);
  double whole = std::floor(seconds);
  out->tv_sec = static_cast<time_t>(whole);
  // Rounded up, so that a wait never ends just short of its deadline.
  out->tv_nsec = static_cast<long>(std::ceil((seconds - whole) * 1e9));
  if (out->tv_nsec >= 1000000000L) {
    out->tv_sec += 1;
    out->tv_nsec -= 1000000000L;
  }
  return true;
}

PollWaiter::PollWaiter(const Clock& clock, int terminalFd)
    : clock_(clock), terminalFd_(terminalFd) {
  installSignalHandlers();
}

// A hung-up line reports POLLHUP on every poll, which would make each wait return at once
// and the caller spin until its time-out. After the first such wake the line is left out
// of the poll for as long as a quick check still finds it hung up.
bool PollWaiter::serialHungUp(int fd) {
  if (fd != hungSerialFd_) return false;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & kGone)) return true;
  hungSerialFd_ = -1;
  return false;
}

void PollWaiter::waitUntil(double deadline, bool watchSerial) {
  keyboardQuiet_ = false;
  // The first wait after a termination request returns at once; later ones block as
  // usual, so a loop that does not check the request yet cannot spin.
  if (!terminationRequested()) {
    terminationNoticed_ = false;
  } else if (!terminationNoticed_) {
    terminationNoticed_ = true;
    drainSignalWake();
    if (onTermination_) onTermination_();
    return;
  }
  pollfd fds[4];
  int n = 0;
  int terminalSlot = -1;
  int serialSlot = -1;
  if (signalWakeFd() >= 0) fds[n++] = pollfd{signalWakeFd(), POLLIN, 0};
  if (terminalFd_ >= 0 && !terminalGone_) {
    terminalSlot = n;
    fds[n++] = pollfd{terminalFd_, POLLIN, 0};
  }
  if (watchSerial && serial_ != nullptr && serial_->isOpen() && serial_->fd() >= 0 &&
      !serialHungUp(serial_->fd())) {
    serialSlot = n;
    fds[n++] = pollfd{serial_->fd(), POLLIN, 0};
  }

  // A line without a descriptor (the built-in simulator) tells when its next byte comes:
  // the wait ends then, not at the caller's time-out.
  if (watchSerial && serial_ != nullptr && serial_->isOpen() && serial_->fd() < 0) {
    double next = serial_->nextArrivalTime();
    if (next > clock_.now()) deadline = std::min(deadline, next);
  }

  // The deadline is a timer descriptor where there is one: a poll timeout would end a
  // pause up to a thousandth of its length late.
  const double left = deadline - clock_.now();
  timespec timeout{};
  timespec* limit = &timeout;  // nothing left: only look
  if (left > 0) {
    if (timer_.fd() >= 0) {
      timer_.set(left);
      if (!std::isinf(left)) fds[n++] = pollfd{timer_.fd(), POLLIN, 0};
      limit = nullptr;
    } else if (!timeLeft(left, &timeout)) {
      limit = nullptr;
    }
  }
  int ready = ppoll(fds, static_cast<nfds_t>(n), limit, nullptr);
  if (ready < 0) return;  // a signal (EINTR)
  const bool signalled = fds[0].fd == signalWakeFd() && fds[0].revents;
  keyboardQuiet_ = terminalSlot >= 0 && fds[terminalSlot].revents == 0 && !signalled;
  if (ready == 0) return;  // the deadline
  if (signalled) drainSignalWake();
  if (terminalSlot >= 0 && (fds[terminalSlot].revents & kGone)) {
    // The operator's terminal has gone: nothing more can be typed or seen, so end the
    // program through its own exit.
    terminalGone_ = true;
    requestTermination();
  }
  if (serialSlot >= 0 && (fds[serialSlot].revents & kGone)) hungSerialFd_ = fds[serialSlot].fd;
}

}  // namespace tarvo
