/*
 * Works out what a serial port is and who is using it, from the device node, sysfs, the lock file
 * and the process table, and asks drivers for low latency. describeSerialDevice resolves a path to
 * the real device first, because the later lookups compare or build names from it, then fills in
 * its stable name, its driver and USB identity, and its state. listSerialDevices does this for the
 * ports it finds and for those named by the caller. The directory roots are parameters, so another
 * tree can take the place of the system's.
 */
#include "platform/serial_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/serial_posix.h"

namespace tarvo {

namespace {

// A directory that is missing or may not be read gives an empty list. Sorting gives callers that
// stop at the first match a stable answer, as readdir promises no order; ttyS10 comes before
// ttyS2.
std::vector<std::string> directoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The first line of a small text file, or empty.
std::string readLine(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[256];
  ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n <= 0) return {};
  std::string s(buf, static_cast<std::size_t>(n));
  // Without a newline find gives npos, and erasing from there would throw; the size as upper limit
  // makes it a harmless no-op.
  s.erase(std::min(s.find('\n'), s.size()));
  return s;
}

// Follows all symbolic links. Empty when any part of the path does not exist, which callers use as
// the test for a missing entry.
std::string resolved(const std::string& path) {
  char out[PATH_MAX];
  return realpath(path.c_str(), out) != nullptr ? std::string(out) : std::string();
}

std::string baseName(const std::string& path) {
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is returned.
  return path.substr(path.rfind('/') + 1);
}

bool isDigits(const char* s) {
  return *s != '\0' && std::strspn(s, "0123456789") == std::strlen(s);
}

// Whether a ttyS* line has a UART behind it: the kernel creates them for every possible
// port, most with none.
bool hasUart(const SystemRoots& roots, const std::string& name, const std::string& path) {
  // Asks sysfs first, then the driver, and last looks for a device link. Type 0 means that no UART
  // was detected.
  std::string type = readLine(roots.sys + "/class/tty/" + name + "/type");
  if (!type.empty()) return std::atoi(type.c_str()) != 0;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming this process's controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      serial_struct ss{};
      bool answered = ioctl(fd, TIOCGSERIAL, &ss) == 0;
      ::close(fd);
      if (answered) return ss.type != 0;
    }
  }
  struct stat link {};
  return lstat((roots.sys + "/class/tty/" + name + "/device").c_str(), &link) == 0;
}

// Driver and USB identity from sysfs: the tty's device, and up the tree to the USB device
// that carries idVendor (the interface's parent).
void addSysfsFacts(const SystemRoots& roots, SerialDevice* d) {
  const std::string name = baseName(d->device);
  const std::string devDir = resolved(roots.sys + "/class/tty/" + name + "/device");
  // A tty without a device behind it keeps its driver and USB fields as they were.
  if (devDir.empty()) return;
  // Newer kernels put serial-core "port" and "ctrl" devices between the tty and the device
  // whose driver the operator would know.
  std::string up = devDir;
  // Looks at the device and at most two parents. The path is already resolved, so "/.." leads to
  // the real parent in the device tree. An empty driver name ends the search too.
  for (int i = 0; i < 3; ++i, up += "/..") {
    d->driver = baseName(resolved(up + "/driver"));
    if (d->driver != "port" && d->driver != "ctrl") break;
  }
  std::string dir = devDir;
  // Tries the device and up to three parents. For a USB adapter the steps may be
  // .../1-2/1-2:1.0/ttyUSB0, then 1-2:1.0, then 1-2, where idVendor is found.
  for (int up = 0; up < 4 && dir.size() > 1; ++up) {
    std::string vendor = readLine(dir + "/idVendor");
    if (!vendor.empty()) {
      d->usbId = vendor + ":" + readLine(dir + "/idProduct");
      std::string maker = readLine(dir + "/manufacturer");
      std::string product = readLine(dir + "/product");
      d->usbName = maker.empty() ? product : product.empty() ? maker : maker + " " + product;
      return;
    }
    dir = dir.substr(0, dir.rfind('/'));
  }
}

// The lock file decides first, then this process's own terminal, then open descriptors of other
// processes. If none applies, the state is left as it was.
void addState(const SystemRoots& roots, SerialDevice* d) {
  const std::string lockDir = roots.lockDir.empty() ? portLockDirectory() : roots.lockDir;
  d->lockFile = lockDir + "/" + portLockName(d->device);
  // A symbolic link in place of the lock file makes this open fail with ELOOP, which ends as
  // BadLock below.
  int fd = ::open(d->lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    char buf[32];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    // A failed or empty read gives a length of 0 or less, which yields pid 0 and so BadLock.
    d->pid = lockFilePid(buf, n);
    if (d->pid <= 0) {
      d->state = PortState::BadLock;
      return;
    }
    struct stat st {};
    // A process has a directory under the proc root as long as it exists; without one the lock was
    // left behind.
    if (stat((roots.proc + "/" + std::to_string(d->pid)).c_str(), &st) != 0) {
      d->state = PortState::StaleLock;
      return;
    }
    d->state = PortState::Locked;
    d->program = processName(roots.proc, d->pid);
    return;
  }
  // Only a lock file that does not exist lets the checks go on. One that exists but may not be
  // opened must not make the port look free.
  if (errno != ENOENT) {
    d->state = PortState::BadLock;
    return;
  }
  // The path stays filled in only where a lock was found.
  d->lockFile.clear();
  struct stat st {};
  if (stat(d->device.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && roots.proc == "/proc" &&
      isControllingTerminal(st.st_rdev)) {
    d->state = PortState::Terminal;
    return;
  }
  // Catches programs that opened the port without writing a lock file.
  d->pid = processHolding(roots.proc, d->device, &d->program);
  if (d->pid > 0) d->state = PortState::InUse;
}

}  // namespace

// Accepts a pid as text or as a binary int. "      1234\n" gives 1234 since strtol skips leading
// spaces; on a little-endian machine the bytes D2 04 00 00 give 1234 as well. Content that fits
// neither form gives 0.
int lockFilePid(const char* content, long length) {
  if (length <= 0) return 0;
  char buf[32];
  // At most 31 bytes are used, which leaves room for the terminator strtol needs.
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buf - 1);
  std::memcpy(buf, content, n);
  buf[n] = '\0';
  char* end = nullptr;
  long pid = std::strtol(buf, &end, 10);
  if (end == buf) pid = 0;
  // Text is tried first, so the four characters "1234" without a newline are not mistaken for a
  // binary number.
  if (pid <= 0 && n == sizeof(int)) {
    int binary = 0;
    std::memcpy(&binary, buf, sizeof binary);
    pid = binary;
  }
  return pid > 0 && pid <= INT_MAX ? static_cast<int>(pid) : 0;
}

std::string processName(const std::string& procRoot, int pid) {
  return readLine(procRoot + "/" + std::to_string(pid) + "/comm");
}

// Compares the link of every open descriptor with `device`, which must be the resolved path: those
// links name the real node, so a by-id name would not match. The first holder found is returned.
int processHolding(const std::string& procRoot, const std::string& device, std::string* program) {
  const std::string self = std::to_string(getpid());
  for (const std::string& pid : directoryEntries(procRoot)) {
    if (!isDigits(pid.c_str()) || pid == self) continue;
    // Descriptors of other users' processes are usually unreadable without privileges and then
    // list as empty, so a result of 0 means that no holder could be seen.
    const std::string fdDir = procRoot + "/" + pid + "/fd";
    for (const std::string& fd : directoryEntries(fdDir)) {
      char target[PATH_MAX];
      // readlink adds no terminator, hence the byte kept free. It fails if the descriptor was
      // closed since the listing, and the entry is skipped.
      ssize_t n = readlink((fdDir + "/" + fd).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      if (device != target) continue;
      int id = std::atoi(pid.c_str());
      if (program != nullptr) *program = processName(procRoot, id);
      return id;
    }
  }
  return 0;
}

std::string resolvePortName(const std::string& name, const std::string& byIdDir) {
  if (name.empty() || name.find('/') != std::string::npos) return name;
  const std::string link = byIdDir + "/" + name;
  struct stat st {};
  // lstat looks at the link itself, so a stable name counts even while its target is gone. Other
  // bare names come back unchanged.
  return lstat(link.c_str(), &st) == 0 ? link : name;
}

std::string byIdNameOf(const std::string& device, const std::string& byIdDir) {
  for (const std::string& name : directoryEntries(byIdDir)) {
    // The device must be a resolved, non-empty path, since a dangling link also resolves to an
    // empty string. With several links to one device the first in sorted order wins.
    if (resolved(byIdDir + "/" + name) == device) return byIdDir + "/" + name;
  }
  return {};
}

SerialDevice describeSerialDevice(const SystemRoots& roots, const std::string& path) {
  SerialDevice d;
  d.path = path;
  d.device = resolved(path);
  if (d.device.empty()) {
    d.state = PortState::Missing;
    return d;
  }
  struct stat st {};
  const bool known = stat((roots.sys + "/class/tty/" + baseName(d.device)).c_str(), &st) == 0;
  // The second stat has to run before the type is tested, because `st` still holds the sysfs
  // entry. A file that is no character device passes only if sysfs lists its name as a tty.
  if (stat(d.device.c_str(), &st) != 0 || (!S_ISCHR(st.st_mode) && !known)) {
    d.state = PortState::NotSerial;
    return d;
  }
  if (S_ISCHR(st.st_mode)) {
    int fd = ::open(d.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A port that cannot be opened, for lack of permission or because it is held exclusively,
    // skips the tty test and is still described.
    if (fd >= 0) {
      bool tty = isatty(fd);
      ::close(fd);
      if (!tty) {
        d.state = PortState::NotSerial;
        return d;
      }
    }
  }
  d.byId = byIdNameOf(d.device, roots.dev + "/serial/by-id");
  addSysfsFacts(roots, &d);
  addState(roots, &d);
  return d;
}

std::vector<SerialDevice> listSerialDevices(const SystemRoots& roots,
                                            const std::vector<std::string>& named) {
  std::vector<SerialDevice> out;
  for (const std::string& name : directoryEntries(roots.dev)) {
    const bool uart = name.rfind("ttyS", 0) == 0;
    if (!uart && name.rfind("ttyUSB", 0) != 0 && name.rfind("ttyACM", 0) != 0) continue;
    struct stat st {};
    // Leaves out device nodes for which sysfs has no tty entry.
    if (stat((roots.sys + "/class/tty/" + name).c_str(), &st) != 0) continue;
    const std::string path = roots.dev + "/" + name;
    if (uart && !hasUart(roots, name, path)) continue;
    out.push_back(describeSerialDevice(roots, path));
  }
  // Named ports are added even when missing or not serial, so their state can be reported. One
  // that leads to a device already listed, such as its by-id link, is dropped; a missing one has
  // no device to compare and is always added.
  for (const std::string& path : named) {
    SerialDevice d = describeSerialDevice(roots, path);
    bool listed = std::any_of(out.begin(), out.end(), [&](const SerialDevice& o) {
      return !d.device.empty() && o.device == d.device;
    });
    if (!listed) out.push_back(d);
  }
  return out;
}

bool setUsbLatencyTimer(const std::string& sysRoot, const std::string& ttyName) {
  const std::string path = sysRoot + "/bus/usb-serial/devices/" + ttyName + "/latency_timer";
  // O_TRUNC is for a plain file standing in for the attribute; sysfs passes over it.
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, "1\n", 2) == 2;
  ::close(fd);
  // Reads the value back, so success means that the attribute really holds 1 and not just that the
  // write was accepted.
  return ok && readLine(path) == "1";
}

// Tries the serial driver's flag and the USB adapter's timer, and reports neither result. `device`
// should be the real node, because its last part names the sysfs directory.
void requestLowLatency(int fd, const std::string& device, const std::string& sysRoot) {
  serial_struct ss{};
  // The current settings are read first because TIOCSSERIAL sets the whole structure; nothing is
  // written when the flag is already on.
  if (ioctl(fd, TIOCGSERIAL, &ss) == 0 && (ss.flags & ASYNC_LOW_LATENCY) == 0) {
    ss.flags |= ASYNC_LOW_LATENCY;
    (void)ioctl(fd, TIOCSSERIAL, &ss);  // some drivers refuse it; the line works without
  }
  setUsbLatencyTimer(sysRoot, baseName(device));
}

}  // namespace tarvo
