#include "link/instrument_link.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/reply_parser.h"

namespace tarvo {

namespace {

// A measurement reply is echoed as it arrives; only its last 27 bytes are kept.
constexpr size_t kEchoWidth = 27;
// A complete reply keeps its last 28 characters, as much as the instrument corner shows.
constexpr size_t kReplyKept = 28;
// Other replies keep only their last 28 characters once shown, so a longer tail is never
// needed; this bounds the buffer on a line that never ends.
constexpr size_t kLineKept = 64;
constexpr double kClockTick = 0.01;  // the time of day counts in 1/100 s
constexpr double kQuiet = 0.1;       // flushInput: the line counts as quiet after this
constexpr double kFlushLimit = 2.0;  // flushInput gives up on a line that never falls quiet
constexpr std::uint8_t kCR = 13;

LinkEvents kNobodyTold;

LinkEvents& eventsOf(InstrumentLink& link) {
  return link.events ? *link.events : kNobodyTold;
}

bool lineUsable(const InstrumentLink& link) {
  return link.port && link.port->isOpen();
}

void watch(InstrumentLink& link, SerialPort* port) {
  if (link.waiter) link.waiter->watchSerial(port);
}

// A line that reported an error is taken for gone (hang-up, unplugged adapter): it is
// closed now and opened afresh on the same device before the next byte is written.
void dropLine(InstrumentLink& link) {
  if (link.port) link.port->close();
  link.received.clear();
  watch(link, nullptr);
}

bool reopenLine(InstrumentLink& link) {
  if (!link.port) return false;
  if (link.port->isOpen()) return true;
  if (!link.port->open()) return false;
  watch(link, link.port.get());
  return true;
}

// One retry on a fresh open, so that a line which hung up and came back still gets the
// byte; a device that is gone leaves the line closed.
bool writeToLine(InstrumentLink& link, int code) {
  const auto byte = static_cast<std::uint8_t>(code & 0xFF);
  if (reopenLine(link) && link.port->writeByte(byte)) return true;
  dropLine(link);
  if (reopenLine(link) && link.port->writeByte(byte)) return true;
  dropLine(link);
  return false;
}

RotationSpeed speedOf(const InstrumentLink& link) {
  return link.config ? rotationSpeedOf(*link.config) : RotationSpeed::High;
}

struct Line {
  std::string text;
  // "#" or "|" seen in bytes dropped from the front of a long non-measurement line.
  bool droppedHash = false;
  bool droppedBar = false;
};

void keepTail(Line& line, size_t kept) {
  if (line.text.size() <= kept) return;
  std::string_view dropped(line.text.data(), line.text.size() - kept);
  line.droppedHash |= dropped.find('#') != std::string_view::npos;
  line.droppedBar |= dropped.find('|') != std::string_view::npos;
  line.text.erase(0, dropped.size());
}

// The measurement reply is reported as it arrives; once longer than the corner allows,
// only its last 27 bytes are kept.
void echoMeasurement(InstrumentLink& link, Line& line) {
  const bool cut = line.text.size() > kEchoWidth;
  if (cut) line.text.erase(0, line.text.size() - kEchoWidth);
  eventsOf(link).measurementEcho(line.text, cut);
}

enum class LineEnd { Complete, TimedOut, Aborted, ReadError };

// Collects one reply line for LastCommand until its CR, the time-out, an abort or a read
// error. Every pass is a step boundary.
LineEnd collectLine(InstrumentLink& link, Line& line) {
  LinkWaits& waits = *link.waits;
  const bool measuring = link.lastCommand == 'g';
  const double limit = replyTimeout(link.lastCommand, link.revolutions, speedOf(link));
  const double start = waits.now();
  const double deadline = start + limit + kClockTick;
  for (;;) {
    if (link.abortRequested) return LineEnd::Aborted;
    bool complete = false;
    std::size_t used = 0;
    if (lineUsable(link)) {
      if (link.received.empty() && readArrived(link) < 0) return LineEnd::ReadError;
      // All that has arrived is taken in this pass, byte by byte as it would have come
      // one at a time; what follows the CR stays for the next wait.
      while (used < link.received.size() && !complete) {
        const auto byte = static_cast<std::uint8_t>(link.received[used++]);
        line.text.push_back(static_cast<char>(byte));
        if (measuring && line.text.size() == 1) eventsOf(link).measurementBegun();
        complete = byte == kCR;
        if (measuring) {
          echoMeasurement(link, line);
        } else {
          keepTail(line, kLineKept);
        }
      }
      link.received.erase(0, used);
    }
    // A pass without a new byte reports the line again, as each pass always has shown it.
    if (used == 0 && measuring) echoMeasurement(link, line);
    if (complete) return LineEnd::Complete;
    if (waits.now() - start > limit) return LineEnd::TimedOut;
    waits.stepOnLine(deadline);
  }
}

void reportNoMessage(InstrumentLink& link) {
  link.lastReply.text = kNoMessageReply;
  eventsOf(link).noMessage(link.lastReply.text, link.lastCommand == 'g' || link.lastCommand == '?');
}

// After a read error: a pause, a fresh line, then the command that gets the answer again.
// False when the line cannot be had back.
bool resendAfterReadError(InstrumentLink& link) {
  link.waits->waitSeconds(1.5);
  if (!reopenLine(link)) return false;
  flushInput(link);
  if (link.lastCommand == 'g') {
    link.lastCommand = '?';
    if (link.endRepetition) link.endRepetition();
  } else {
    link.lastCommand = 'a';
  }
  return writeToLine(link, link.lastCommand);
}

// Evaluates a complete line; range and components change only when the line has them.
void evaluateReply(InstrumentLink& link, Line& line, int repetition) {
  DeviceReply& reply = link.lastReply;
  const bool measuring = link.lastCommand == 'g';
  reply.failed = line.droppedHash || line.text.find('#') != std::string::npos;
  if (line.droppedBar || line.text.find('|') != std::string::npos) {
    reply.seriesEnd = true;
  }
  std::string text = line.text.substr(0, line.text.size() - 1);  // without the CR
  if (text.size() > kReplyKept) text.erase(0, text.size() - kReplyKept);
  eventsOf(link).replyReceived(text);
  reply.text = text;

  ReplyFields fields = parseReply(text);
  const bool warn = measuring && !fields.beginsWithG && repetition < 2;
  if (fields.noData) {
    reply.noData = true;
    if (measuring && !fields.instrumentError)
      eventsOf(link).wrongFormat(warn, false, link.escapeHandler);
    return;
  }
  reply.range = fields.range;
  reply.r1 = fields.r1;
  reply.r2 = fields.r2;
  // The components are used all the same; the operator is told and may stop.
  if (warn) eventsOf(link).wrongFormat(true, true, link.escapeHandler);
}

}  // namespace

double replyTimeout(int lastCommand, int revolutions, RotationSpeed speed) {
  switch (lastCommand) {
    case 'g': {
      // The divisor is 87 at high speed and 2 x 16 at low speed.
      const float s = speed == RotationSpeed::Low ? 1.0f : 0.0f;
      const float f = s == 0 ? 87.0f : 16.0f;
      return static_cast<float>(revolutions) / (f * (1 + s)) + 15.0f;
    }
    case 'i':
      return 60;
    case 'y':
      return 25;
    case 'o':
    case 't':
      return 10;
    case 'r':
    case 'w':
      return 7;
    default:
      return 3;
  }
}

void flushInput(InstrumentLink& link) {
  LinkWaits& waits = *link.waits;
  const double start = waits.now();
  double lastArrival = start;
  if (!link.received.empty()) {
    link.received.clear();
    lastArrival = waits.now();
  }
  while (lineUsable(link)) {
    int got = readArrived(link);
    if (got < 0) {
      dropLine(link);
      return;
    }
    link.received.clear();
    if (got > 0) lastArrival = waits.now();
    // Compared as deadlines: the wait ends at one exactly, so no tick is added on top.
    const double until = std::min(lastArrival + kQuiet, start + kFlushLimit);
    if (waits.now() >= until) return;
    waits.stepOnLine(until);
  }
}

int readArrived(InstrumentLink& link) {
  if (!lineUsable(link)) return -1;
  // A tty hands over at most its buffer; a full chunk means more may be waiting.
  std::uint8_t chunk[512];
  int total = 0;
  for (;;) {
    int n = link.port->readAvailable(chunk, static_cast<int>(sizeof chunk));
    if (n < 0) return total > 0 ? total : -1;
    link.received.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
    total += n;
    if (n < static_cast<int>(sizeof chunk)) return total;
  }
}

void sendCommand(InstrumentLink& link, int code) {
  link.lastCommand = code;
  writeToLine(link, code);
}

void sendByte(InstrumentLink& link, int code) {
  writeToLine(link, code);
}

const DeviceReply& awaitReply(InstrumentLink& link, int repetition) {
  LinkWaits& waits = *link.waits;
  DeviceReply& reply = link.lastReply;
  reply.text.clear();
  reply.noReply = reply.failed = reply.noData = reply.seriesEnd = false;
  link.abortRequested = false;
  if (link.lastCommand == 'g') waits.armEscape(link.escapeHandler);

  // A read error is answered by one resend of the command that gets the reply again; a
  // second one, or a line that cannot be opened again, ends the wait as a time-out, so a
  // device that has gone for good never keeps the program in this loop.
  Line line;
  LineEnd end = LineEnd::TimedOut;
  for (bool resent = false;;) {
    line = Line{};
    if (!lineUsable(link)) break;
    end = collectLine(link, line);
    if (end != LineEnd::ReadError) break;
    dropLine(link);
    end = LineEnd::TimedOut;
    if (resent) break;
    bool again = resendAfterReadError(link);
    // An Escape handler that ran during the recovery has ended this wait.
    if (link.abortRequested) end = LineEnd::Aborted;
    if (!again || link.abortRequested) break;
    resent = true;
  }
  if (end == LineEnd::TimedOut) reportNoMessage(link);
  waits.disarmEscape();
  if (end != LineEnd::Complete) {
    // An aborted wait keeps the reply of the exchange its handler ran.
    reply.noReply = true;
    link.abortRequested = false;
    return reply;
  }
  evaluateReply(link, line, repetition);
  return reply;
}

void abortWait(InstrumentLink& link) {
  link.abortRequested = true;
}

bool openPort(InstrumentLink& link, int number) {
  closePort(link);
  if (!link.ports) return false;
  std::unique_ptr<SerialPort> port = link.ports->port(number);
  link.portProblem.clear();
  if (!port || !port->open()) {
    if (port) link.portProblem = port->openProblem();
    return false;
  }
  link.portDevice = port->deviceName();
  link.port = std::move(port);
  watch(link, link.port.get());
  return true;
}

void closePort(InstrumentLink& link) {
  if (link.port) link.port->close();
  link.port.reset();
  link.received.clear();
  watch(link, nullptr);
}

}  // namespace tarvo
