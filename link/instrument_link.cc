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

enum class LineEnd { Complete, TimedOut, Aborted, ReadError };

}  // namespace

// The line's helpers, which see the link's private state.
struct LinkLine {
  static LinkEvents& eventsOf(InstrumentLink& link) {
    return link.events_ ? *link.events_ : kNobodyTold;
  }

  static bool lineUsable(const InstrumentLink& link) { return link.port_ && link.port_->isOpen(); }

  static void watch(InstrumentLink& link, SerialPort* port) {
    if (link.waiter_) link.waiter_->watchSerial(port);
  }

  // A line that reported an error is taken for gone (hang-up, unplugged adapter): it is
  // closed now and opened afresh on the same device before the next byte is written.
  static void dropLine(InstrumentLink& link) {
    if (link.port_) link.port_->close();
    link.received_.clear();
    watch(link, nullptr);
  }

  static bool reopenLine(InstrumentLink& link) {
    if (!link.port_) return false;
    if (link.port_->isOpen()) return true;
    if (!link.port_->open()) return false;
    watch(link, link.port_.get());
    return true;
  }

  // One retry on a fresh open, so that a line which hung up and came back still gets the
  // byte; a device that is gone leaves the line closed.
  static bool writeToLine(InstrumentLink& link, int code) {
    const auto byte = static_cast<std::uint8_t>(code & 0xFF);
    if (reopenLine(link) && link.port_->writeByte(byte)) return true;
    dropLine(link);
    if (reopenLine(link) && link.port_->writeByte(byte)) return true;
    dropLine(link);
    return false;
  }

  static RotationSpeed speedOf(const InstrumentLink& link) {
    return link.config_ ? rotationSpeedOf(*link.config_) : RotationSpeed::High;
  }

  // The measurement reply is reported as it arrives; once longer than the corner allows,
  // only its last 27 bytes are kept.
  static void echoMeasurement(InstrumentLink& link, Line& line) {
    const bool cut = line.text.size() > kEchoWidth;
    if (cut) line.text.erase(0, line.text.size() - kEchoWidth);
    eventsOf(link).measurementEcho(line.text, cut);
  }

  // Collects one reply line for LastCommand until its CR, the time-out, an abort or a read
  // error. Every pass is a step boundary.
  static LineEnd collectLine(InstrumentLink& link, Line& line) {
    LinkWaits& waits = *link.waits_;
    const bool measuring = link.lastCommand_ == 'g';
    const double limit = replyTimeout(link.lastCommand_, link.revolutions_, speedOf(link));
    const double start = waits.now();
    const double deadline = start + limit + kClockTick;
    for (;;) {
      if (link.abortRequested_) return LineEnd::Aborted;
      bool complete = false;
      std::size_t used = 0;
      if (lineUsable(link)) {
        if (link.received_.empty() && readArrived(link) < 0) return LineEnd::ReadError;
        // All that has arrived is taken in this pass, byte by byte as it would have come
        // one at a time; what follows the CR stays for the next wait.
        while (used < link.received_.size() && !complete) {
          const auto byte = static_cast<std::uint8_t>(link.received_[used++]);
          line.text.push_back(static_cast<char>(byte));
          if (measuring && line.text.size() == 1) eventsOf(link).measurementBegun();
          complete = byte == kCR;
          if (measuring) {
            echoMeasurement(link, line);
          } else {
            keepTail(line, kLineKept);
          }
        }
        link.received_.erase(0, used);
      }
      // A pass without a new byte reports the line again, as each pass always has shown it.
      if (used == 0 && measuring) echoMeasurement(link, line);
      if (complete) return LineEnd::Complete;
      if (waits.now() - start > limit) return LineEnd::TimedOut;
      waits.stepOnLine(deadline);
    }
  }

  static void reportNoMessage(InstrumentLink& link) {
    link.lastReply_.text = kNoMessageReply;
    eventsOf(link).noMessage(link.lastReply_.text,
                             link.lastCommand_ == 'g' || link.lastCommand_ == '?');
  }

  // After a read error: a pause, a fresh line, then the command that gets the answer again.
  // False when the line cannot be had back.
  static bool resendAfterReadError(InstrumentLink& link) {
    link.waits_->waitSeconds(1.5);
    if (!reopenLine(link)) return false;
    flushInput(link);
    if (link.lastCommand_ == 'g') {
      link.lastCommand_ = '?';
      if (link.endRepetition_) link.endRepetition_();
    } else {
      link.lastCommand_ = 'a';
    }
    return writeToLine(link, link.lastCommand_);
  }

  // Evaluates a complete line; range and components change only when the line has them.
  static void evaluateReply(InstrumentLink& link, Line& line, int repetition) {
    DeviceReply& reply = link.lastReply_;
    const bool measuring = link.lastCommand_ == 'g';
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
        eventsOf(link).wrongFormat(warn, false, link.escapeHandler_);
      return;
    }
    reply.range = fields.range;
    reply.r1 = fields.r1;
    reply.r2 = fields.r2;
    // The components are used all the same; the operator is told and may stop.
    if (warn) eventsOf(link).wrongFormat(true, true, link.escapeHandler_);
  }
};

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
  LinkWaits& waits = *link.waits_;
  const double start = waits.now();
  double lastArrival = start;
  if (!link.received_.empty()) {
    link.received_.clear();
    lastArrival = waits.now();
  }
  while (LinkLine::lineUsable(link)) {
    int got = readArrived(link);
    if (got < 0) {
      LinkLine::dropLine(link);
      return;
    }
    link.received_.clear();
    if (got > 0) lastArrival = waits.now();
    // Compared as deadlines: the wait ends at one exactly, so no tick is added on top.
    const double until = std::min(lastArrival + kQuiet, start + kFlushLimit);
    if (waits.now() >= until) return;
    waits.stepOnLine(until);
  }
}

int readArrived(InstrumentLink& link) {
  if (!LinkLine::lineUsable(link)) return -1;
  // A tty hands over at most its buffer; a full chunk means more may be waiting.
  std::uint8_t chunk[512];
  int total = 0;
  for (;;) {
    int n = link.port_->readAvailable(chunk, static_cast<int>(sizeof chunk));
    if (n < 0) return total > 0 ? total : -1;
    link.received_.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
    total += n;
    if (n < static_cast<int>(sizeof chunk)) return total;
  }
}

void sendCommand(InstrumentLink& link, int code) {
  link.lastCommand_ = code;
  LinkLine::writeToLine(link, code);
}

void sendByte(InstrumentLink& link, int code) {
  LinkLine::writeToLine(link, code);
}

const DeviceReply& awaitReply(InstrumentLink& link, int repetition) {
  LinkWaits& waits = *link.waits_;
  DeviceReply& reply = link.lastReply_;
  reply.text.clear();
  reply.noReply = reply.failed = reply.noData = reply.seriesEnd = false;
  link.abortRequested_ = false;
  if (link.lastCommand_ == 'g') waits.armEscape(link.escapeHandler_);

  // A read error is answered by one resend of the command that gets the reply again; a
  // second one, or a line that cannot be opened again, ends the wait as a time-out, so a
  // device that has gone for good never keeps the program in this loop.
  Line line;
  LineEnd end = LineEnd::TimedOut;
  for (bool resent = false;;) {
    line = Line{};
    if (!LinkLine::lineUsable(link)) break;
    end = LinkLine::collectLine(link, line);
    if (end != LineEnd::ReadError) break;
    LinkLine::dropLine(link);
    end = LineEnd::TimedOut;
    if (resent) break;
    bool again = LinkLine::resendAfterReadError(link);
    // An Escape handler that ran during the recovery has ended this wait.
    if (link.abortRequested_) end = LineEnd::Aborted;
    if (!again || link.abortRequested_) break;
    resent = true;
  }
  if (end == LineEnd::TimedOut) LinkLine::reportNoMessage(link);
  waits.disarmEscape();
  if (end != LineEnd::Complete) {
    // An aborted wait keeps the reply of the exchange its handler ran.
    reply.noReply = true;
    link.abortRequested_ = false;
    return reply;
  }
  LinkLine::evaluateReply(link, line, repetition);
  return reply;
}

void abortWait(InstrumentLink& link) {
  link.abortRequested_ = true;
}

bool takeAnswerLine(InstrumentLink& link) {
  if (!LinkLine::lineUsable(link)) return false;
  if (link.received_.empty() && readArrived(link) < 0) {
    closePort(link);
    return false;
  }
  std::size_t cr = link.received_.find(static_cast<char>(kCR));
  if (cr != std::string::npos) {
    link.received_.erase(0, cr + 1);
    return true;
  }
  link.received_.clear();
  return false;
}

bool openPort(InstrumentLink& link, int number) {
  closePort(link);
  if (!link.ports_) return false;
  std::unique_ptr<SerialPort> port = link.ports_->port(number);
  link.portProblem_.clear();
  if (!port || !port->open()) {
    if (port) link.portProblem_ = port->openProblem();
    return false;
  }
  link.portDevice_ = port->deviceName();
  link.port_ = std::move(port);
  LinkLine::watch(link, link.port_.get());
  return true;
}

void closePort(InstrumentLink& link) {
  if (link.port_) link.port_->close();
  link.port_.reset();
  link.received_.clear();
  LinkLine::watch(link, nullptr);
}

}  // namespace tarvo
