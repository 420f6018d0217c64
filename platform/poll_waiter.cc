#include "platform/poll_waiter.h"

#include <poll.h>

#include <climits>
#include <cmath>

#include "platform/serial.h"
#include "platform/terminal_restore.h"

namespace tarvo {

namespace {

constexpr short kGone = POLLHUP | POLLERR | POLLNVAL;

// Whole milliseconds to the deadline, rounded up so a wait never ends just short of it;
// -1 (no limit) for an endless one.
int timeoutMs(double seconds) {
  if (std::isinf(seconds) && seconds > 0) return -1;
  if (!(seconds > 0)) return 0;
  double ms = std::ceil(seconds * 1000.0);
  return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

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
  pollfd fds[3];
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

  int ready = poll(fds, static_cast<nfds_t>(n), timeoutMs(deadline - clock_.now()));
  if (ready <= 0) return;  // deadline, or a signal (EINTR)
  if (fds[0].fd == signalWakeFd() && fds[0].revents) drainSignalWake();
  if (terminalSlot >= 0 && (fds[terminalSlot].revents & kGone)) {
    // The operator's terminal has gone: nothing more can be typed or seen, so end the
    // program through its own exit.
    terminalGone_ = true;
    requestTermination();
  }
  if (serialSlot >= 0 && (fds[serialSlot].revents & kGone)) hungSerialFd_ = fds[serialSlot].fd;
}

}  // namespace tarvo
