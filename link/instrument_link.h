// The one place that talks to the magnetometer: one command byte, then a wait for one
// reply line with a time-out chosen by the command; the reply is reported to the program's
// LinkEvents (which show it in the instrument corner) and split into its range digit and
// two components.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "instrument/link_types.h"
#include "link/link_events.h"
#include "platform/serial.h"
#include "platform/waiter.h"
#include "settings/instrument_config.h"

namespace tarvo {

class InstrumentLink {
 public:
  // Wiring, set once when the program starts (wireRunState) or by a test's bench: the clock
  // and the Escape key; who is told what the line brought (none: nobody is told); the
  // configuration, whose rotation speed chooses the "g" time-out; the serial ports; and
  // the waiter told which line to watch whenever the link opens or closes one, so a wait
  // wakes for the instrument's next byte.
  void useWaits(std::unique_ptr<LinkWaits> waits) { waits_ = std::move(waits); }
  void useEvents(std::unique_ptr<LinkEvents> events) { events_ = std::move(events); }
  void useConfig(const InstrumentConfig& config) { config_ = &config; }
  void usePorts(SerialPortProvider& ports) { ports_ = &ports; }
  void useWaiter(InputWaiter& waiter) { waiter_ = &waiter; }

  // Whether the instrument answered the link check: set by checkLink, cleared when the
  // program ends (dialogue/).
  bool linkOk() const { return linkOk_; }
  void setLinkOk(bool ok) { linkOk_ = ok; }

  // The line: held at all (openPort), and open now.
  bool hasPort() const { return port_ != nullptr; }
  bool portOpen() const { return port_ && port_->isOpen(); }
  // The device of the last port opened, as the operator knows it, and why the last open
  // failed; empty when the port has nothing to say. Written by openPort.
  const std::string& portDevice() const { return portDevice_; }
  const std::string& portProblem() const { return portProblem_; }

  // `LastCommand`, which chooses the time-out; written by sendCommand and the read-error
  // recovery.
  int lastCommand() const { return lastCommand_; }

  // The last reply, as awaitReply keeps it. The menu's next cycle forgets that it timed
  // out; a test's bench may put a reply there as if it had come.
  const DeviceReply& lastReply() const { return lastReply_; }
  void forgetNoReply() { lastReply_.noReply = false; }
  void keepReply(const DeviceReply& reply) { lastReply_ = reply; }

  // The measuring time and its revolution count N: written by the measuring-time
  // operations (link/measuring_time.h), and by a test's bench to the instrument's state.
  MeasuringTime measuringTime() const { return measuringTime_; }
  int revolutions() const { return revolutions_; }
  void setMeasuringTime(MeasuringTime t) { measuringTime_ = t; }
  void setRevolutions(int n) { revolutions_ = n; }

  // Installed by the measuring routine (installEscapeHandler): the handler armed on the
  // Escape keys during "g" waits, and the repetition-end action the read-error recovery of
  // a measurement runs, which knows whether a series is in progress.
  const LinkHandler& escapeHandler() const { return escapeHandler_; }
  void onEscape(LinkHandler handler) { escapeHandler_ = std::move(handler); }
  void onEndRepetition(std::function<void()> action) { endRepetition_ = std::move(action); }

 private:
  // The line's own operations below, and their helpers in link/instrument_link.cc.
  friend struct LinkLine;
  friend void flushInput(InstrumentLink& link);
  friend void sendCommand(InstrumentLink& link, int code);
  friend int readArrived(InstrumentLink& link);
  friend const DeviceReply& awaitReply(InstrumentLink& link, int repetition);
  friend void abortWait(InstrumentLink& link);
  friend bool takeAnswerLine(InstrumentLink& link);
  friend bool openPort(InstrumentLink& link, int number);
  friend void closePort(InstrumentLink& link);

  std::unique_ptr<LinkWaits> waits_;
  std::unique_ptr<LinkEvents> events_;
  const InstrumentConfig* config_ = nullptr;
  SerialPortProvider* ports_ = nullptr;
  InputWaiter* waiter_ = nullptr;

  std::unique_ptr<SerialPort> port_;  // the open line, or null
  std::string portDevice_;
  std::string portProblem_;
  int lastCommand_ = 0;
  MeasuringTime measuringTime_ = MeasuringTime::Unset;
  int revolutions_ = 880;
  DeviceReply lastReply_;
  bool linkOk_ = false;
  bool abortRequested_ = false;  // set by abortWait for the wait in progress
  // Bytes read from the line that no wait has taken yet: a read takes all that has
  // arrived, which may run past the end of the reply being waited for.
  std::string received_;
  LinkHandler escapeHandler_;
  std::function<void()> endRepetition_;
};

// The reply text a wait that ended without a line leaves.
inline constexpr char kNoMessageReply[] = "     ### No message received";

// Time-out of awaitReply for the last command, in seconds.
double replyTimeout(int lastCommand, int revolutions, RotationSpeed speed);

// Reads and discards bytes until the line has been quiet for more than 0.1 s (gives up
// after 2 s on a line that never falls quiet).
void flushInput(InstrumentLink& link);
// Remembers `code` as LastCommand and writes it.
void sendCommand(InstrumentLink& link, int code);
// Writes one byte and leaves LastCommand as it is.
void sendByte(InstrumentLink& link, int code);
// Adds whatever the line has received to the bytes no wait has taken yet, in one read where
// it can; the count added, or -1 when the line reports an error.
int readArrived(InstrumentLink& link);
// Waits for one reply line; the result is also kept as the link's lastReply(). `repetition` is the
// count of the repetition series the reply belongs to: past the first reading of a series a
// reply in the wrong format is not warned of. A reply ending a series says so (seriesEnd);
// the series' owner ends it.
const DeviceReply& awaitReply(InstrumentLink& link, int repetition = 0);
// Ends the wait in progress at its next pass, with noReply set.
void abortWait(InstrumentLink& link);
// Whether a line ended by CR has arrived (its text is not looked at); takes it and leaves
// what follows for the next reply wait. A line that fails to read is closed: it cannot
// answer in time.
bool takeAnswerLine(InstrumentLink& link);

// Opens COM1 or COM2 as the link's line (closing any line it held); false when the
// computer has no such port or it cannot be opened.
bool openPort(InstrumentLink& link, int number);
// Closes the link's line and forgets it.
void closePort(InstrumentLink& link);

}  // namespace tarvo
