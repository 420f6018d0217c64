#include "platform/serial_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tarvo {

namespace {

bool configureLine(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;  // also refuses a device that is not a tty
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (cfsetispeed(&t, B19200) != 0 || cfsetospeed(&t, B19200) != 0) return false;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
  tcflush(fd, TCIOFLUSH);  // whatever the line held before is not ours
  return true;
}

}  // namespace

bool PosixSerialPort::open() {
  if (fd_ >= 0) return true;
  int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // TIOCEXCL keeps others from opening the tty after us; the flock also catches a program
  // that opened it first, and holds for privileged users that TIOCEXCL lets through.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !configureLine(fd) || ioctl(fd, TIOCEXCL) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void PosixSerialPort::close() {
  if (fd_ < 0) return;
  ioctl(fd_, TIOCNXCL);  // the tty may outlive us (a pty whose master stays open)
  ::close(fd_);          // also drops the flock
  fd_ = -1;
}

bool PosixSerialPort::hungUp() const {
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

int PosixSerialPort::bytesWaiting() {
  if (fd_ < 0 || hungUp()) return -1;
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) != 0) return -1;
  return n;
}

ReadResult PosixSerialPort::readByte() {
  ReadResult r;
  if (fd_ < 0) {
    r.error = true;
    return r;
  }
  std::uint8_t b = 0;
  for (;;) {
    ssize_t n = ::read(fd_, &b, 1);
    if (n == 1) {
      r.ok = true;
      r.byte = b;
      return r;
    }
    if (n < 0 && errno == EINTR) continue;
    // A raw tty answers 0 both when nothing is waiting and after a hang-up.
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      r.error = hungUp();
      return r;
    }
    r.error = true;  // EIO after a hang-up, ENXIO for a vanished device, ...
    return r;
  }
}

bool PosixSerialPort::writeByte(std::uint8_t b) {
  if (fd_ < 0) return false;
  bool waited = false;
  for (;;) {
    ssize_t n = ::write(fd_, &b, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;  // EIO, ENXIO, EPIPE
    if (waited) return false;
    // The output queue is full: give the line a moment to drain (a byte takes about half
    // a millisecond at 19200 baud), then try once more.
    waited = true;
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, 100) != 1 || (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
  }
}

std::unique_ptr<SerialPort> DeviceSerialPortProvider::port(int number) {
  const std::string* path = number == 1 ? &com1_ : number == 2 ? &com2_ : nullptr;
  if (path == nullptr || path->empty()) return nullptr;
  return std::make_unique<PosixSerialPort>(*path);
}

std::string DeviceSerialPortProvider::defaultDevicePath(int number) {
  const char* name = number == 1 ? "TARVO_COM1" : "TARVO_COM2";
  const char* value = std::getenv(name);
  if (value != nullptr && *value != '\0') return value;
  return number == 1 ? "/dev/ttyS0" : "/dev/ttyS1";
}

}  // namespace tarvo
