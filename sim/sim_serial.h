// The simulated instrument behind the program's serial seam: the in-process line of
// `tarvo --simulate` and of the scenario tests. Time comes from the clock it is given, so
// on a virtual clock a wait can jump straight to nextArrivalTime().
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/serial.h"
#include "sim/instrument_model.h"

namespace tarvo {

class SimSerialPort : public SerialPort {
 public:
  SimSerialPort(InstrumentModel& model, const Clock& clock) : model_(model), clock_(clock) {}
  ~SimSerialPort() override { close(); }
  SimSerialPort(const SimSerialPort&) = delete;
  SimSerialPort& operator=(const SimSerialPort&) = delete;

  // Fails while the device has vanished or another port holds the line; clears a
  // hang-up. Replies that fell due while the line was closed are lost.
  bool open() override;
  void close() override;
  bool isOpen() const override { return open_; }
  // -1 after a hang-up, until the line is opened again.
  int bytesWaiting() override;
  ReadResult readByte() override;
  int readAvailable(std::uint8_t* buffer, int max) override;
  bool writeByte(std::uint8_t b) override;
  // The model's next output time; the current time after a hang-up (the error is there
  // to be seen now); -1 while closed.
  double nextArrivalTime() const override;

 private:
  InstrumentModel& model_;
  const Clock& clock_;
  bool open_ = false;
};

// COM1 is the simulated instrument; the other port does not exist unless chosen with
// setInstrumentPort.
class SimPortProvider : public SerialPortProvider {
 public:
  SimPortProvider(InstrumentModel& model, const Clock& clock) : model_(model), clock_(clock) {}
  std::unique_ptr<SerialPort> port(int number) override;
  // Which COM number (1 or 2) the instrument is on; 0 puts it on neither.
  void setInstrumentPort(int number) { instrumentPort_ = number; }

 private:
  InstrumentModel& model_;
  const Clock& clock_;
  int instrumentPort_ = 1;
};

}  // namespace tarvo
