// The serial line on a real tty device (a COM port, a USB adapter, a pseudo-terminal).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/serial.h"

namespace tarvo {

class PosixSerialPort : public SerialPort {
 public:
  explicit PosixSerialPort(std::string devicePath) : path_(std::move(devicePath)) {}
  ~PosixSerialPort() override { close(); }
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  // Opens the device for this program alone (a UUCP lock file, TIOCEXCL and an flock),
  // raw, 19200 baud, 8N1, no flow control, modem lines ignored. False when the device
  // does not exist, is not a tty, is some session's controlling terminal (a terminal
  // window that took over a freed pseudo-terminal number is never the instrument),
  // cannot be set up or is held by another program. A lock file whose process has ended
  // is removed; one without a readable PID is left and refuses the open.
  bool open() override;
  std::string openProblem() const override { return problem_; }
  std::string deviceName() const override;
  void close() override;
  bool isOpen() const override { return fd_ >= 0; }
  // -1 after a hang-up or when the device has gone.
  int bytesWaiting() override;
  ReadResult readByte() override;
  // One read() of what the tty holds; the hang-up check only when it holds nothing.
  int readAvailable(std::uint8_t* buffer, int max) override;
  bool writeByte(std::uint8_t b) override;
  int fd() const override { return fd_; }
  const std::string& path() const { return path_; }

 private:
  bool hungUp() const;

  std::string path_;
  int fd_ = -1;
  std::string lockPath_;  // our lock file while the port is open; empty when none
  std::string problem_;   // why the last open failed
};

// The lock directory: TARVO_LOCK_DIR from the environment, else /var/lock.
std::string portLockDirectory();
// The lock file's name for a resolved device path: "LCK..ttyUSB0" for /dev/ttyUSB0,
// "LCK..pts_3" for /dev/pts/3 (the part below /dev with '/' as '_').
std::string portLockName(const std::string& device);
// The tty_nr field of one /proc/PID/stat line (read after the last ')', since the command
// name may hold blanks and parentheses); false when the line does not have it.
bool statTtyNumber(std::string_view statLine, long long* ttyNr);
// True when the tty device `rdev` is the controlling terminal of any process we can see.
bool isControllingTerminal(dev_t rdev);
// Removes the lock files of the ports this process holds; async-signal-safe, for the
// paths that end the process from a signal handler.
void removeHeldPortLocks();

// COM1 and COM2 as tty devices; a port with an empty path does not exist.
class DeviceSerialPortProvider : public SerialPortProvider {
 public:
  explicit DeviceSerialPortProvider(std::string com1 = "/dev/ttyS0",
                                    std::string com2 = "/dev/ttyS1")
      : com1_(std::move(com1)), com2_(std::move(com2)) {}
  std::unique_ptr<SerialPort> port(int number) override;

  // The device of COM`number` when no option names one: TARVO_COM1 / TARVO_COM2 from the
  // environment, else /dev/ttyS0 / /dev/ttyS1.
  static std::string defaultDevicePath(int number);

 private:
  std::string com1_;
  std::string com2_;
};

}  // namespace tarvo
