// The serial devices of the machine as an operator looks for them: their stable names, what
// drives them and who has them. The system roots are parameters, so a test can hand in a
// tree of its own.
#pragma once

#include <string>
#include <vector>

namespace tarvo {

struct SystemRoots {
  std::string dev = "/dev";
  std::string sys = "/sys";
  std::string proc = "/proc";
  std::string lockDir;  // empty: portLockDirectory()
};

enum class PortState {
  Free,
  Locked,     // a live process holds its lock file
  StaleLock,  // a lock file whose process has ended; the next open removes it
  BadLock,    // a lock file without a readable PID; opens are refused
  InUse,      // another process has the device open, without a lock file
  Terminal,   // some session's controlling terminal; never taken as the instrument
  Missing,    // a named path that does not exist
  NotSerial,  // a named path that is no tty device
};

struct SerialDevice {
  std::string path;     // as listed or named
  std::string device;   // the device it resolves to
  std::string byId;     // the name under <dev>/serial/by-id pointing at it, or empty
  std::string driver;   // the kernel driver, e.g. "ftdi_sio", "serial8250"
  std::string usbId;    // "vendor:product" of a USB adapter, else empty
  std::string usbName;  // its manufacturer and product strings
  PortState state = PortState::Free;
  int pid = 0;           // the lock's holder or the process that has it open
  std::string program;   // that process's name
  std::string lockFile;  // the lock file looked at, when there is one
};

// The ttyS*, ttyUSB* and ttyACM* devices under `roots.dev` that the kernel knows as tty
// devices (a ttyS* only when it has a real UART), then each of `named` that is not among
// them, sorted by path.
std::vector<SerialDevice> listSerialDevices(const SystemRoots& roots,
                                            const std::vector<std::string>& named = {});
// One device by its path (a link is followed).
SerialDevice describeSerialDevice(const SystemRoots& roots, const std::string& path);

// A bare name (no '/') that exists in `byIdDir` stands for that link; anything else is
// returned as it is.
std::string resolvePortName(const std::string& name,
                            const std::string& byIdDir = "/dev/serial/by-id");
// The by-id link that resolves to `device`, or empty.
std::string byIdNameOf(const std::string& device, const std::string& byIdDir = "/dev/serial/by-id");
// The PID in a lock file's content: ten ASCII digits and a newline, or the binary int of
// older programs; 0 when it holds none.
int lockFilePid(const char* content, long length);
// The program name of a process (/proc/PID/comm), or empty.
std::string processName(const std::string& procRoot, int pid);
// A process other than this one with `device` open, with its name; 0 when none is seen.
int processHolding(const std::string& procRoot, const std::string& device, std::string* program);

// Asks the tty for low-latency delivery where its driver allows: the serial driver's
// low-latency flag, and for an FTDI-type USB adapter its latency timer (sysfs) set to 1 ms.
// Whatever cannot be set is left as it is.
void requestLowLatency(int fd, const std::string& device, const std::string& sysRoot = "/sys");
// The latency timer part of it: true when <sysRoot>/bus/usb-serial/devices/<tty>/
// latency_timer was there, writable, and now holds 1.
bool setUsbLatencyTimer(const std::string& sysRoot, const std::string& ttyName);

}  // namespace tarvo
