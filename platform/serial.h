// One serial line to the instrument: the real one is a termios tty, the test one is the
// instrument simulator behind the same interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tarvo {

struct ReadResult {
  bool ok = false;  // a byte was read
  std::uint8_t byte = 0;
  bool error = false;  // the read failed (hang-up, device gone)
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Opens the line at 19200 baud, 8N1, raw; false when the port is not available.
  virtual bool open() = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Bytes received and not yet read; -1 when the line reports an error.
  virtual int bytesWaiting() = 0;
  virtual ReadResult readByte() = 0;
  // Every byte received and not yet read, up to `max`, into `buffer`, without waiting: the
  // count (0 when none has arrived), or -1 when the line reports an error. A line that
  // hands over a reply in one block is read in one call, not a pass per byte.
  virtual int readAvailable(std::uint8_t* buffer, int max) {
    int waiting = bytesWaiting();
    if (waiting < 0) return -1;
    int n = 0;
    for (; n < waiting && n < max; ++n) {
      ReadResult r = readByte();
      if (r.error) return n > 0 ? n : -1;
      if (!r.ok) break;
      buffer[n] = r.byte;
    }
    return n;
  }
  // False when the write failed (the device has gone away).
  virtual bool writeByte(std::uint8_t b) = 0;
  // Why the last open failed, naming the device or file; empty when there is nothing to say.
  virtual std::string openProblem() const { return {}; }
  // The device as an operator recognises it (an adapter's stable name), or empty.
  virtual std::string deviceName() const { return {}; }
  // Descriptor to poll for input, or -1.
  virtual int fd() const { return -1; }
  // Clock time of the next byte the line will deliver, for virtual-time waits;
  // a negative value means none is scheduled (real lines always answer -1).
  virtual double nextArrivalTime() const { return -1; }
};

// Supplies the line for COM1 or COM2; nullptr when the computer has no such port.
class SerialPortProvider {
 public:
  virtual ~SerialPortProvider() = default;
  virtual std::unique_ptr<SerialPort> port(int number) = 0;
};

}  // namespace tarvo
