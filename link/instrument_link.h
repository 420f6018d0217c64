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

struct InstrumentLink {
  // Wiring, set once when the program starts.
  std::unique_ptr<LinkWaits> waits;          // the clock and the Escape key
  std::unique_ptr<LinkEvents> events;        // told what the line brought; none: nobody is told
  const InstrumentConfig* config = nullptr;  // the rotation speed chooses the "g" time-out
  SerialPortProvider* ports = nullptr;

  std::unique_ptr<SerialPort> port;  // the open line, or null
  // The device of the last port opened, as the operator knows it, and why the last open
  // failed; empty when the port has nothing to say.
  std::string portDevice;
  std::string portProblem;
  int lastCommand = 0;  // `LastCommand`: chooses the time-out
  // Changed only through the measuring-time operations below.
  MeasuringTime measuringTime = MeasuringTime::Unset;
  int revolutions = 880;  // revolution count N
  DeviceReply lastReply;
  bool linkOk = false;
  bool abortRequested = false;  // set by abortWait for the wait in progress
  // Bytes read from the line that no wait has taken yet: a read takes all that has
  // arrived, which may run past the end of the reply being waited for.
  std::string received;
  // Installed by the measuring routine; armed on the Escape keys during "g" waits.
  LinkHandler escapeHandler;
  // Run by the read-error recovery of a measurement: the repetition-end action of the Escape
  // handler, which knows whether a series is in progress.
  std::function<void()> endRepetition;
  // Told which line to watch whenever the link opens or closes one, so a wait wakes for
  // the instrument's next byte.
  InputWaiter* waiter = nullptr;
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
// Adds whatever the line has received to link.received, in one read where it can; the
// count added, or -1 when the line reports an error.
int readArrived(InstrumentLink& link);
// Waits for one reply line; the result is also kept as link.lastReply. `repetition` is the
// count of the repetition series the reply belongs to: past the first reading of a series a
// reply in the wrong format is not warned of. A reply ending a series says so (seriesEnd);
// the series' owner ends it.
const DeviceReply& awaitReply(InstrumentLink& link, int repetition = 0);
// Ends the wait in progress at its next pass, with noReply set.
void abortWait(InstrumentLink& link);

// Opens COM1 or COM2 as the link's line (closing any line it held); false when the
// computer has no such port or it cannot be opened.
bool openPort(InstrumentLink& link, int number);
// Closes the link's line and forgets it.
void closePort(InstrumentLink& link);

}  // namespace tarvo
