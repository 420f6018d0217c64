/*
 * Runs the master side of a raw pseudo-terminal and gives an event loop its stop signals, waits
 * and descriptor input and output. catchStopSignals keeps the stop signals blocked except inside
 * waitForDescriptors, whose ppoll lets them in; the handler sets a flag that stopRequested
 * reports. A loop therefore calls catchStopSignals first, then alternates between waiting,
 * checking for a stop and moving bytes.
 */
#include "platform/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/deadline_timer.h"

namespace tarvo {

namespace {

volatile sig_atomic_t stopFlag = 0;
sigset_t waitMask;  // the mask while blocked in ppoll: stop signals let in
bool signalsCaught = false;

void onStopSignal(int) {
  stopFlag = 1;
}

// Reads errno, so it must run before any clean-up call that could change it; open reports before
// it closes for that reason.
bool fail(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what + ": " + std::strerror(errno);
  return false;
}

// Raw mode turns off echo, line buffering and character translation, so bytes pass through
// unchanged.
bool setRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&t, B19200);
  cfsetospeed(&t, B19200);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

bool PseudoTerminal::open(std::string* error) {
  close();
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return fail(error, "posix_openpt");
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    fail(error, "pseudo-terminal set-up");
    ::close(master);
    return false;
  }
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0 || !setRaw(slave)) {
    fail(error, std::string("slave ") + name);
    if (slave >= 0) ::close(slave);
    ::close(master);
    return false;
  }
  // Lets read and write below return 0 when the line has nothing to give or no room, where they
  // would otherwise block.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  master_ = master;
  // Kept open although nothing here reads from it: on Linux, reads on the master fail with EIO
  // once the last slave descriptor is closed, so a client closing its end would look like an
  // error.
  heldSlave_ = slave;
  slavePath_ = name;
  return true;
}

void PseudoTerminal::close() {
  if (heldSlave_ >= 0) ::close(heldSlave_);
  if (master_ >= 0) ::close(master_);
  heldSlave_ = master_ = -1;
  slavePath_.clear();
}

int PseudoTerminal::read(std::uint8_t* buffer, int size) {
  for (;;) {
    ssize_t n = ::read(master_, buffer, static_cast<size_t>(size));
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

int PseudoTerminal::write(const std::uint8_t* data, int size) {
  for (;;) {
    ssize_t n = ::write(master_, data, static_cast<size_t>(size));
    // May be fewer than size; the caller has to send the rest later.
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

bool pointSymlink(const std::string& link, const std::string& target, std::string* error) {
  struct stat st {};
  // lstat looks at the link itself, so a link whose target is gone is still found and replaced,
  // while a real file is refused.
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      if (error != nullptr) *error = link + " exists and is not a symbolic link";
      return false;
    }
    if (unlink(link.c_str()) != 0) return fail(error, "unlink " + link);
  }
  if (symlink(target.c_str(), link.c_str()) != 0) return fail(error, "symlink " + link);
  return true;
}

void removeSymlink(const std::string& link) {
  struct stat st {};
  if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(link.c_str());
}

void catchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sigset_t block;
  sigemptyset(&block);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(s, &sa, nullptr);
    sigaddset(&block, s);
  }
  signal(SIGPIPE, SIG_IGN);
  // A signal that comes between a stopRequested check and the next wait stays pending and
  // interrupts that ppoll, so it is not slept through. The three are removed from the saved mask
  // in case they were already blocked at the start.
  sigprocmask(SIG_BLOCK, &block, &waitMask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&waitMask, s);
  signalsCaught = true;
}

bool stopRequested() {
  return stopFlag != 0;
}

void waitForDescriptors(std::vector<WatchedFd>& fds, double timeoutSeconds) {
  std::vector<pollfd> p;
  for (WatchedFd& w : fds) {
    // Cleared before the wait, so a time-out or a signal leaves no old flags behind.
    w.readable = w.writable = w.hungUp = false;
    short events = static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0));
    p.push_back({w.fd, events, 0});
  }
  // The time-out is a timer descriptor where there is one: a ppoll timeout may run late
  // by a thousandth of its length, and the simulator's bytes would leave late by as much.
  static DeadlineTimer timer;
  timespec ts{};
  timespec* limit = nullptr;
  if (timeoutSeconds > 0 && timer.fd() >= 0) {
    timer.set(timeoutSeconds);
    // Goes in after the callers' entries, so p[i] still matches fds[i] in the loop below, which
    // stops before the timer.
    p.push_back({timer.fd(), POLLIN, 0});
  } else {
    if (timer.fd() >= 0) timer.set(std::numeric_limits<double>::infinity());
    // Zero only looks, and a negative time-out leaves limit null and waits without end. Without a
    // timer descriptor, 1.25 becomes 1 s and 250000000 ns.
    if (timeoutSeconds >= 0) {
      double whole = std::floor(timeoutSeconds);
      ts.tv_sec = static_cast<time_t>(whole);
      ts.tv_nsec = static_cast<long>((timeoutSeconds - whole) * 1e9);
      limit = &ts;
    }
  }
  int n = ppoll(p.data(), p.size(), limit, signalsCaught ? &waitMask : nullptr);
  if (n <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    fds[i].readable = (p[i].revents & POLLIN) != 0;
    fds[i].writable = (p[i].revents & POLLOUT) != 0;
    fds[i].hungUp = (p[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
}

bool readAvailable(int fd, std::string& into) {
  // One read: after poll() said readable it does not block, and the descriptor's mode
  // (perhaps the user's terminal) is left as it is.
  char buffer[512];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    // True with nothing appended means no data yet; false means end of input or a real error.
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      // Waits up to a second for room; the loop then tries the write again whatever the result.
      poll(&p, 1, 1000);
    } else {
      return false;
    }
  }
  return true;
}

int openControlFifo(const std::string& path, std::string* error) {
  // Read-write keeps a writer on the FIFO, so a client that closes it does not end the
  // stream; the next client simply writes again.
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  // The FIFO must already exist, since the open does not create it; on failure the caller gets -1,
  // which closeDescriptor ignores.
  if (fd < 0) fail(error, "open " + path);
  return fd;
}

void closeDescriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace tarvo
