#include "platform/serial_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/serial_devices.h"

namespace tarvo {

namespace {

// Lock files this process holds, kept where a signal handler can reach them without
// allocating. A process drives at most a couple of ports.
constexpr int kMaxHeldLocks = 4;
char g_heldLocks[kMaxHeldLocks][PATH_MAX];
volatile std::sig_atomic_t g_heldLockUsed[kMaxHeldLocks] = {};

void rememberLock(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kMaxHeldLocks; ++i) {
    if (g_heldLockUsed[i]) continue;
    std::memcpy(g_heldLocks[i], path.c_str(), path.size() + 1);
    g_heldLockUsed[i] = 1;
    return;
  }
}

void forgetLock(const std::string& path) {
  for (int i = 0; i < kMaxHeldLocks; ++i)
    if (g_heldLockUsed[i] && path == g_heldLocks[i]) g_heldLockUsed[i] = 0;
}

enum class Holder { None, Live, Stale };

// Who holds the lock file at `path`: its PID is 10 ASCII digits and a newline (older
// programs wrote a binary int). A file without a readable PID may be one that another
// program has just created and not yet filled, or one in a format we do not know: it counts
// as held, never as ours to remove.
Holder lockHolder(const std::string& path, pid_t* holder = nullptr) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? Holder::None : Holder::Live;
  char buf[32];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  const int pid = lockFilePid(buf, n);
  if (pid <= 0) return Holder::Live;
  if (holder != nullptr) *holder = static_cast<pid_t>(pid);
  if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return Holder::Live;
  return Holder::Stale;
}

// Why a live lock keeps us out, naming its file and, when it has one, its holder.
std::string lockProblem(const std::string& device, const std::string& path) {
  pid_t pid = 0;
  lockHolder(path, &pid);
  if (pid <= 0) return device + ": lock file " + path + " is unreadable";
  std::string name = processName("/proc", static_cast<int>(pid));
  return device + " is locked by PID " + std::to_string(pid) +
         (name.empty() ? "" : " (" + name + ")") + ", " + path;
}

// Takes the lock file of `device`. Sets `*taken` to its path, or leaves it empty when the
// lock directory cannot be written: the port is then opened without a lock, since a
// missing /var/lock must not make every port unusable, but a live lock is still honoured.
// False when another live process holds the port; `*problem` then says why.
bool takePortLock(const std::string& device, std::string* taken, std::string* problem) {
  taken->clear();
  const std::string dir = portLockDirectory();
  const std::string path = dir + "/" + portLockName(device);
  char content[16];
  std::snprintf(content, sizeof content, "%10d\n", static_cast<int>(getpid()));
  // Written in full under a temporary name and linked into place, so no one ever reads a
  // half-written lock.
  const std::string temp = dir + "/LTMP." + std::to_string(getpid());
  *problem = device + " is locked, " + path;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Holder h = lockHolder(path);
    if (h == Holder::Live) {
      *problem = lockProblem(device, path);
      return false;
    }
    if (h == Holder::Stale && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
      *problem = device + ": the stale lock file " + path + " cannot be removed";
      return false;
    }
    ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return true;  // no writable lock directory
    size_t length = std::strlen(content);
    bool written = ::write(fd, content, length) == static_cast<ssize_t>(length);
    ::close(fd);
    int linked = written ? ::link(temp.c_str(), path.c_str()) : -1;
    int linkError = errno;
    ::unlink(temp.c_str());
    if (linked == 0) {
      *taken = path;
      rememberLock(path);
      return true;
    }
    if (!written || linkError != EEXIST) {
      if (lockHolder(path) != Holder::Live) return true;
      *problem = lockProblem(device, path);
      return false;
    }
    // Someone took it between our look and our link: look again.
  }
  return false;
}

void releasePortLock(std::string* taken) {
  if (taken->empty()) return;
  forgetLock(*taken);
  pid_t holder = 0;
  if (lockHolder(*taken, &holder) != Holder::None && holder == getpid()) ::unlink(taken->c_str());
  taken->clear();
}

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
  problem_.clear();
  // The device behind the path may have changed since the last open (a link to a freed
  // pseudo-terminal number now held by a terminal window): look at what is there now,
  // before anything is written to it or its line is set.
  char resolved[PATH_MAX];
  if (path_.empty() || realpath(path_.c_str(), resolved) == nullptr) {
    problem_ = path_.empty() ? "no device is named" : path_ + " does not exist";
    return false;
  }
  struct stat st {};
  if (stat(resolved, &st) != 0 || !S_ISCHR(st.st_mode)) {
    problem_ = std::string(resolved) + " is not a serial device";
    return false;
  }
  if (isControllingTerminal(st.st_rdev)) {
    problem_ = std::string(resolved) + " is the terminal of a session";
    return false;
  }
  if (!takePortLock(resolved, &lockPath_, &problem_)) return false;
  int fd = ::open(resolved, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const int openError = errno;
  struct stat opened {};
  pid_t session = 0;
  // TIOCEXCL keeps others from opening the tty after us; the flock also catches a program
  // that opened it first, and holds for privileged users that TIOCEXCL lets through.
  // TIOCGSID answers only for our own controlling terminal.
  bool held = false;
  if (fd < 0 || fstat(fd, &opened) != 0 || opened.st_rdev != st.st_rdev ||
      ioctl(fd, TIOCGSID, &session) == 0 || (held = flock(fd, LOCK_EX | LOCK_NB) != 0) ||
      !configureLine(fd) || ioctl(fd, TIOCEXCL) != 0) {
    if (fd < 0) {
      problem_ = std::string(resolved) + ": " + std::strerror(openError);
    } else if (held) {
      std::string program;
      int pid = processHolding("/proc", resolved, &program);
      problem_ =
          std::string(resolved) + " is held open by " +
          (pid > 0 ? "PID " + std::to_string(pid) + (program.empty() ? "" : " (" + program + ")")
                   : "another program");
    } else {
      problem_ = std::string(resolved) + " cannot be set up as a serial line";
    }
    if (fd >= 0) ::close(fd);
    releasePortLock(&lockPath_);
    return false;
  }
  requestLowLatency(fd, resolved);
  fd_ = fd;
  return true;
}

std::string PosixSerialPort::deviceName() const {
  char resolved[PATH_MAX];
  if (realpath(path_.c_str(), resolved) == nullptr) return path_;
  std::string byId = byIdNameOf(resolved);
  return byId.empty() ? std::string(resolved) : byId + " (" + resolved + ")";
}

void PosixSerialPort::close() {
  if (fd_ < 0) return;
  ioctl(fd_, TIOCNXCL);  // the tty may outlive us (a pty whose master stays open)
  ::close(fd_);          // also drops the flock
  fd_ = -1;
  releasePortLock(&lockPath_);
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

int PosixSerialPort::readAvailable(std::uint8_t* buffer, int max) {
  if (fd_ < 0) return -1;
  if (max <= 0) return 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, static_cast<size_t>(max));
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && errno == EINTR) continue;
    // A raw tty answers 0 both when nothing is waiting and after a hang-up.
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return hungUp() ? -1 : 0;
    return -1;  // EIO after a hang-up, ENXIO for a vanished device, ...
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
  // A by-id name alone (the adapter's stable name) stands for its link.
  return std::make_unique<PosixSerialPort>(resolvePortName(*path));
}

std::string portLockDirectory() {
  const char* dir = std::getenv("TARVO_LOCK_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "/var/lock";
}

std::string portLockName(const std::string& device) {
  std::string name =
      device.rfind("/dev/", 0) == 0 ? device.substr(5) : device.substr(device.rfind('/') + 1);
  for (char& c : name)
    if (c == '/') c = '_';
  return "LCK.." + name;
}

bool statTtyNumber(std::string_view statLine, long long* ttyNr) {
  std::size_t close = statLine.rfind(')');
  if (close == std::string_view::npos) return false;
  std::string rest(statLine.substr(close + 1));
  // state, ppid, pgrp, session, then tty_nr.
  char state = 0;
  long long ppid = 0, pgrp = 0, session = 0, tty = 0;
  if (std::sscanf(rest.c_str(), " %c %lld %lld %lld %lld", &state, &ppid, &pgrp, &session, &tty) !=
      5)
    return false;
  *ttyNr = tty;
  return true;
}

bool isControllingTerminal(dev_t rdev) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;  // nothing to tell by; TIOCGSID still guards our own
  bool found = false;
  while (!found) {
    dirent* entry = readdir(proc);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (*name < '1' || *name > '9' || std::strspn(name, "0123456789") != std::strlen(name))
      continue;
    // A process may end while we look: then its file is gone or reads empty.
    int fd = ::open((std::string("/proc/") + name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    long long tty = 0;
    if (n <= 0 || !statTtyNumber(std::string_view(buf, static_cast<std::size_t>(n)), &tty) ||
        tty == 0)
      continue;
    // The kernel encodes it as the minor's low byte, the major, then the minor's rest.
    const auto nr = static_cast<unsigned long long>(tty) & 0xFFFFFFFFull;
    const unsigned ttyMajor = static_cast<unsigned>((nr >> 8) & 0xFFF);
    const unsigned ttyMinor = static_cast<unsigned>((nr & 0xFF) | ((nr >> 12) & 0xFFF00));
    found = ttyMajor == major(rdev) && ttyMinor == minor(rdev);
  }
  closedir(proc);
  return found;
}

void removeHeldPortLocks() {
  for (int i = 0; i < kMaxHeldLocks; ++i) {
    if (!g_heldLockUsed[i]) continue;
    ::unlink(g_heldLocks[i]);
    g_heldLockUsed[i] = 0;
  }
}

std::string DeviceSerialPortProvider::defaultDevicePath(int number) {
  const char* name = number == 1 ? "TARVO_COM1" : "TARVO_COM2";
  const char* value = std::getenv(name);
  if (value != nullptr && *value != '\0') return value;
  return number == 1 ? "/dev/ttyS0" : "/dev/ttyS1";
}

}  // namespace tarvo
