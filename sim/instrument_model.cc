/*
 * Simulates a measuring instrument at the far end of a serial line, with times passed in by the
 * caller. receive() brings pending measurements up to date, then hands the byte to execute() or,
 * while a measurement runs, to duringMeasurement(). Replies go through reply() into out_ as bytes
 * with due times, and bytesDue() and takeByte() release them once those have come. A "g" only sets
 * pendingEnd_; advance() later has the result computed, from what the holder contains at that
 * moment. One-shot faults are flags that reply() and measurementLine() use up.
 */
#include "sim/instrument_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "instrument/reply_format.h"

namespace tarvo {

namespace {

// One byte at 19200 baud, 8N1: ten bit times.
constexpr double kByteTime = 10.0 / 19200.0;
constexpr int kDefaultNoiseBytes = 8;

// Durations in seconds at time scale 1, each well inside the program's time-out for the
// command.
constexpr double kQuickReply = 0.1;
constexpr double kModeReply = 0.2;
constexpr double kSpeedChange = 1.5;
constexpr double kSpeedKept = 0.3;
constexpr double kHolderSettled = 0.3;
constexpr double kToRest = 2.5;
constexpr double kToInit = 4.0;
constexpr double kTurnBack = 6.0;
constexpr double kToMain = 1.5;
constexpr double kToWork = 1.5;
constexpr double kTurn = 2.5;
constexpr double kHandStep = 1.0;
constexpr double kExtraStep = 1.5;
constexpr double kAbort = 0.3;

std::string byteText(std::uint8_t b) {
  if (b >= 0x20 && b < 0x7f) return std::string("'") + static_cast<char>(b) + "'";
  return "<" + std::to_string(b) + ">";
}

// Unlike byteText() this leaves printable characters bare. CR becomes "<13>", which repliesSent()
// looks for. The loop variable is unsigned so that bytes from 128 up print as 128 to 255, not as
// negative numbers.
std::string lineText(const std::string& line) {
  std::string text;
  for (unsigned char c : line) {
    if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      text += "<" + std::to_string(c) + ">";
    }
  }
  return text;
}

}  // namespace

std::string formatLogEntry(const SimLogEntry& entry) {
  const char* mark = "  ";
  switch (entry.kind) {
    case SimLogEntry::Kind::Received:
      mark = "<-";
      break;
    case SimLogEntry::Kind::Sent:
      mark = "->";
      break;
    case SimLogEntry::Kind::Ignored:
      mark = "x ";
      break;
    case SimLogEntry::Kind::Event:
      mark = "**";
      break;
  }
  char head[48];
  std::snprintf(head, sizeof head, "%12.4f %s ", entry.time, mark);
  return head + entry.text;
}

// Two generators from one seed: the same seed repeats a run, and draws from one do not shift the
// sequence of the other. options_.volume stays the configured volume while specimenVolume_ follows
// the specimen placed.
InstrumentModel::InstrumentModel(SimOptions options)
    : options_(options),
      noiseRng_(options.seed),
      operatorRng_(options.seed ^ 0x9e3779b9u),
      specimen_(options.specimen),
      specimenVolume_(options.volume) {}

// ---- the line ----

void InstrumentModel::receive(std::uint8_t byte, double now) {
  // Has to come first: a measurement that ended before this byte arrived is finished here, so the
  // byte runs as a new command and is not dropped as sent too early.
  advance(now);
  received_ += static_cast<char>(byte);
  record(SimLogEntry::Kind::Received, now, byteText(byte));
  if (lineDown_) {
    record(SimLogEntry::Kind::Ignored, now, "line down");
    return;
  }
  if (measuring()) {
    duringMeasurement(byte, now);
    return;
  }
  // A command sent while the device is still moving waits: with busyUntil_ at 2.5, a byte at 1.0
  // starts at 2.5.
  execute(byte, std::max(now, busyUntil_));
}

int InstrumentModel::bytesDue(double now) {
  advance(now);
  int n = 0;
  for (const OutByte& b : out_) {
    if (b.time > now) break;
    ++n;
  }
  return n;
}

std::optional<std::uint8_t> InstrumentModel::takeByte(double now) {
  advance(now);
  if (out_.empty() || out_.front().time > now) return std::nullopt;
  std::uint8_t b = out_.front().byte;
  out_.pop_front();
  return b;
}

// A result of -1 means nothing is to come. The end of a running repetition counts although its
// reply is not queued yet, because the caller has to come back then for advance() to make it.
double InstrumentModel::nextOutputTime() const {
  double t = out_.empty() ? -1 : out_.front().time;
  if (pendingEnd_ >= 0 && (t < 0 || pendingEnd_ < t)) t = pendingEnd_;
  return t;
}

// Completes every repetition whose time has come, so a reply exists only once its
// measurement is over (faults injected meanwhile still act on it).
void InstrumentModel::advance(double now) {
  lastSeen_ = std::max(lastSeen_, now);
  while (pendingEnd_ >= 0 && pendingEnd_ <= now) finishRepetition(pendingEnd_);
}

// ---- commands ----

void InstrumentModel::execute(std::uint8_t byte, double start) {
  // State changes take effect at once; replies, busy time and measurements are what start places
  // in time.
  switch (byte) {
    case 'a':
      reply(manipulator() ? "TK-4A ready" : "TK-4 ready", start + scaled(kQuickReply));
      break;
    case 16:
      reply("Remote", start + scaled(kQuickReply));
      break;
    case 20:
    case 3:
      record(SimLogEntry::Kind::Event, start, "line set-up byte, no reply");
      break;
    case 26:
    case 25:
    case 24: {
      revolutions_ = byte == 26 ? 880 : byte == 25 ? 440 : 1760;
      // A new measuring time starts afresh: an unused "@" from before does not turn the
      // next measurement into a series the program is not waiting for.
      repeatArmed_ = false;
      // The operator starts each new specimen in position 1.
      if (!manipulator()) handPosition_ = 1;
      const char* word = byte == 26 ? "Normal" : byte == 25 ? "Short" : "Long";
      reply(word, start + scaled(kModeReply));
      break;
    }
    case 'h':
    case 'l': {
      const bool low = byte == 'l';
      const double t = scaled(low == lowSpeed_ ? kSpeedKept : kSpeedChange);
      lowSpeed_ = low;
      busyUntil_ = start + t;
      reply(low ? "Low speed" : "High speed", busyUntil_);
      break;
    }
    case 'r':
      moveHolder(AutoState::Rest, autoState_ == AutoState::Rest ? kHolderSettled : kToRest, start);
      break;
    case 'y': {
      // Worked out before turns_ is reset below: at position 3 turns_ is 2, so the way back takes
      // kTurnBack, whatever autoState_ says.
      double t = turns_ != 0 ? kTurnBack : autoState_ == AutoState::Init ? kHolderSettled : kToInit;
      // Init brings the holder back to its initial orientation.
      if (manipulator()) turns_ = 0;
      moveHolder(AutoState::Init, t, start);
      break;
    }
    case 'i':
      if (manipulator()) {
        moveHolder(AutoState::Main, kToMain, start);
      } else {
        // The end of a position: the operator sets the next one.
        handPosition_ = handPosition_ % holderPositionCount(options_.holderType) + 1;
        busyUntil_ = start + scaled(kHandStep);
        reply("Ok", busyUntil_);
      }
      break;
    case 'w':
      moveHolder(AutoState::Work, kToWork, start);
      break;
    case 't':
      // Three turns come back to the start: positions 1, 2, 3, 1. Without a manipulator
      // moveHolder() refuses, so turns_ must not change either.
      if (manipulator()) turns_ = (turns_ + 1) % 3;
      moveHolder(AutoState::Next, kTurn, start);
      break;
    case 'o':
      busyUntil_ = start + scaled(kExtraStep);
      reply("Ok", busyUntil_);
      break;
    case 'g':
      series_ = Series{};
      series_.repeating = repeatArmed_;
      // Fixed at the start, so a position set during the measurement does not move it.
      series_.position = position();
      series_.duration = scaled(revolutions_ / (lowSpeed_ ? kLowSpeedRate : kHighSpeedRate));
      repeatArmed_ = false;
      pendingEnd_ = start + series_.duration;
      record(SimLogEntry::Kind::Event, start,
             std::string(series_.repeating ? "series" : "measurement") + " at position " +
                 std::to_string(series_.position));
      break;
    case '@':
      repeatArmed_ = true;
      reply("Repeat mode", start + scaled(kQuickReply));
      break;
    case 'x':
      repeatArmed_ = false;
      record(SimLogEntry::Kind::Event, start, "repeat mode off, no series running");
      break;
    case '?':
      reply(lastMeasurement_.empty() ? "No result" : lastMeasurement_, start + scaled(kQuickReply),
            !lastMeasurement_.empty());
      break;
    case 27:
      repeatArmed_ = false;
      record(SimLogEntry::Kind::Event, start, "nothing to abort");
      break;
    default:
      reply("# Unknown command", start + scaled(kQuickReply));
      break;
  }
}

// While a measurement is pending only ESC and, in a series, "x" are obeyed; other bytes are logged
// and dropped, not kept for later.
void InstrumentModel::duringMeasurement(std::uint8_t byte, double now) {
  if (byte == 27) {
    pendingEnd_ = -1;
    series_ = Series{};
    // busyUntil_ may lie ahead if "g" was sent during a movement; the abort frees the device now.
    busyUntil_ = now;
    reply("Stopped", now + scaled(kAbort));
  } else if (byte == 'x' && series_.repeating) {
    series_.endRequested = true;
    record(SimLogEntry::Kind::Event, now, "series ends with this repetition");
  } else {
    record(SimLogEntry::Kind::Ignored, now, "busy measuring");
  }
}

// The target is entered at once and "Ok" follows when the movement is over. Without a manipulator
// neither the state nor the busy time changes.
void InstrumentModel::moveHolder(AutoState target, double seconds, double start) {
  if (!manipulator()) {
    reply("# No manipulator", start + scaled(kQuickReply));
    return;
  }
  autoState_ = target;
  busyUntil_ = start + scaled(seconds);
  reply("Ok", busyUntil_);
}

void InstrumentModel::finishRepetition(double at) {
  ++series_.repetitions;
  // Decided before measurementLine() runs, since that can clear instrumentErrorPending_. The cap
  // counts this repetition too, and it ends the loop in advance() when repetitions last 0 seconds
  // and no end was requested.
  const bool last = !series_.repeating || series_.endRequested ||
                    series_.repetitions >= kSeriesRepetitionCap || instrumentErrorPending_;
  reply(measurementLine(last), at, true);
  busyUntil_ = std::max(busyUntil_, at);
  // The next end is counted from this one, not from the time of the call, so a late advance()
  // catches up: with 2 s repetitions first ending at 2, a call at 7 finishes those at 2, 4 and 6.
  pendingEnd_ = last ? -1 : at + series_.duration;
}

std::string InstrumentModel::measurementLine(bool last) {
  // A prepared line is used once, as it is; the wobble count and the faults below are left for the
  // next measurement.
  if (replacement_) {
    lastMeasurement_ = std::move(*replacement_);
    replacement_.reset();
    return lastMeasurement_;
  }
  // The moment is magnetization times volume: 0.5, -0.25, 2 A/m at 8 ccm give 4, -2, 16. An empty
  // holder leaves zeros, and the standard has only a Z part.
  SimVector m{};
  if (content_ == Content::Specimen) {
    m = {specimen_.x * specimenVolume_, specimen_.y * specimenVolume_,
         specimen_.z * specimenVolume_};
  } else if (content_ == Content::Standard) {
    m.z = options_.standardMagnetization * options_.standardVolume;
  }
  const int k = series_.position;
  ComponentPair s = sensedPair(options_.holderType, options_.shape, k, m);
  // A manual holder has one remanence pair for all positions, the others one for each of three.
  // The clamp keeps the index in 0..2 even if the holder was changed after "g" fixed the position.
  const ComponentPair& h = options_.holderType == HolderType::Manual
                               ? options_.standardHolderRemanence
                               : options_.autoHolderRemanence[std::clamp(k, 1, 3) - 1];
  s[0] += h[0] * options_.volume;
  s[1] += h[1] * options_.volume;
  if (options_.wobblePosition == k && options_.wobbleReadings > 0) {
    const double turn = options_.wobbleDegrees * 3.14159265358979323846 / 180;
    const float c = static_cast<float>(std::cos(turn)), sn = static_cast<float>(std::sin(turn));
    // Turns the pair with the holder's share already in it: (1, 0) at 30 degrees becomes about
    // (0.87, 0.5).
    s = {c * s[0] - sn * s[1], sn * s[0] + c * s[1]};
    if (--options_.wobbleReadings == 0) options_.wobblePosition = 0;
  }
  const float gain = lowSpeed_ ? options_.gainLow : options_.gainHigh;
  const float phase = lowSpeed_ ? options_.phaseLow : options_.phaseHigh;
  ComponentPair r = instrumentReading(s, gain, phase);
  if (options_.noiseSigma > 0) {
    std::normal_distribution<float> noise(0.0f, options_.noiseSigma);
    r[0] += noise(noiseRng_);
    r[1] += noise(noiseRng_);
  }
  const int range = chooseRange(r[0], r[1]);
  const double quantum = std::pow(10.0, range - 6);
  const double rho = std::hypot(r[0], r[1]);
  // Half a quantum is the least spread, so a noiseless reading does not claim 0 percent. max(rho,
  // quantum) avoids dividing by 0: at range 3 the quantum is 0.001, and a zero reading gives 100 *
  // 0.0005 / 0.001 = 50 percent.
  const double spread = std::max<double>(options_.noiseSigma, quantum / 2);
  std::string line = formatMeasurementReply(
      r[0], r[1], static_cast<float>(100.0 * spread / std::max(rho, quantum)), last);
  // Stored before the faults below alter line, so "?" can still fetch the good reading; only an
  // instrument error replaces it.
  lastMeasurement_ = line;

  if (instrumentErrorPending_) {
    instrumentErrorPending_ = false;
    lastMeasurement_ = formatInstrumentError(range, true);
    return lastMeasurement_;
  }
  if (malformedPending_) {
    malformedPending_ = false;
    line[kStarIndex] = '-';
  }
  if (notGPending_) {
    notGPending_ = false;
    line[0] = 'X';
  }
  return line;
}

// Queues a reply line with its CR from time `at`, after whatever is still on the line;
// the one-shot reply faults act here.
void InstrumentModel::reply(std::string text, double at, bool measurement) {
  // A withheld reply takes no time on the line and leaves a pending "failed" or "no-cr" fault for
  // the reply after it.
  if (noReplyPending_) {
    noReplyPending_ = false;
    record(SimLogEntry::Kind::Event, at, "reply withheld: " + text);
    return;
  }
  if (failedPending_) {
    failedPending_ = false;
    if (measurement && text.size() == kMeasurementReplyLength) {
      text[kPrecisionGapIndex] = '#';  // the data stay readable
    } else {
      text = "# " + text;
    }
  }
  std::string bytes = text;
  if (noCrPending_) {
    noCrPending_ = false;
  } else {
    bytes += '\r';
  }
  const double step = byteInterval();
  double t = std::max(at, lineFreeAt_);
  if (options_.blockReplies) {
    // The adapter hands the line over once its last byte is in.
    const double last = t + step * static_cast<double>(bytes.size() - 1);
    record(SimLogEntry::Kind::Sent, last, lineText(bytes));
    // All bytes share the last one's due time: "Ok" with its CR is three bytes, so they come two
    // steps after t.
    for (char c : bytes) out_.push_back({last, static_cast<std::uint8_t>(c)});
    lineFreeAt_ = last + scaled(kByteTime);
    return;
  }
  record(SimLogEntry::Kind::Sent, t, lineText(bytes));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out_.push_back({t, static_cast<std::uint8_t>(bytes[i])});
    // No step after the last byte, so t is still its due time when lineFreeAt_ is set. Due times
    // are fixed here; a later "fault slow" affects only replies queued after it.
    if (i + 1 < bytes.size()) t += step;
  }
  lineFreeAt_ = t + scaled(kByteTime);
}

// Noise starts at the last time seen and runs at line speed even when slowMs_ is set. It is merged
// into out_ by time, so it can land in the middle of a reply, and it does not move lineFreeAt_.
void InstrumentModel::emitNoise(int count) {
  // Noise never holds CR or the characters the program reads meaning into, so it
  // corrupts a line only by its position, predictably.
  static const std::string kNoise = "~`^%&$!?{}[]<>=_;:,.0123456789abcdefHIJKLNOPQSTUVWYZ";
  std::uniform_int_distribution<std::size_t> pick(0, kNoise.size() - 1);
  std::string burst;
  double t = lastSeen_;
  for (int i = 0; i < count; ++i) {
    OutByte b{t, static_cast<std::uint8_t>(kNoise[pick(noiseRng_)])};
    auto at = std::upper_bound(out_.begin(), out_.end(), t,
                               [](double time, const OutByte& o) { return time < o.time; });
    out_.insert(at, b);
    burst += static_cast<char>(b.byte);
    t += kByteTime * options_.timeScale;
  }
  record(SimLogEntry::Kind::Event, lastSeen_, "line noise: " + burst);
}

// slowMs_ is not scaled: 20 gives 0.02 s a byte, against about 0.00052 s at line speed and time
// scale 1.
double InstrumentModel::byteInterval() const {
  return std::max(scaled(kByteTime), slowMs_ / 1000.0);
}

// ---- holder content and set-up ----

void InstrumentModel::placeSpecimen(float x, float y, float z, float volume) {
  content_ = Content::Specimen;
  specimen_ = {x, y, z};
  specimenVolume_ = volume;
  record(SimLogEntry::Kind::Event, lastSeen_, "specimen placed: " + describe());
}

void InstrumentModel::placeStandard() {
  content_ = Content::Standard;
  record(SimLogEntry::Kind::Event, lastSeen_, "standard placed");
}

void InstrumentModel::emptyHolder() {
  content_ = Content::Empty;
  record(SimLogEntry::Kind::Event, lastSeen_, "holder emptied");
}

void InstrumentModel::setPosition(int k) {
  const int count = holderPositionCount(options_.holderType);
  k = std::clamp(k, 1, count);
  if (manipulator()) {
    turns_ = k - 1;
  } else {
    handPosition_ = k;
  }
}

// The old position may not exist on the new holder, so it starts again at position 1 and at rest.
void InstrumentModel::setHolderType(HolderType type, SpecimenShape shape) {
  options_.holderType = type;
  options_.shape = shape;
  handPosition_ = 1;
  turns_ = 0;
  autoState_ = AutoState::Rest;
}

int InstrumentModel::position() const {
  return manipulator() ? turns_ + 1 : handPosition_;
}

// ---- faults and the line ----

void InstrumentModel::injectFault(Fault fault, int parameter) {
  // One-shot faults are flags, so setting one twice before it is used counts once. Noise acts at
  // once; slow bytes and the line state last until changed.
  switch (fault) {
    case Fault::NoReply:
      noReplyPending_ = true;
      break;
    case Fault::FailedReply:
      failedPending_ = true;
      break;
    case Fault::InstrumentError:
      instrumentErrorPending_ = true;
      break;
    case Fault::MalformedLine:
      malformedPending_ = true;
      break;
    case Fault::NotG:
      notGPending_ = true;
      break;
    case Fault::NoCarriageReturn:
      noCrPending_ = true;
      break;
    case Fault::LineNoise:
      emitNoise(parameter > 0 ? parameter : kDefaultNoiseBytes);
      break;
    case Fault::SlowBytes:
      slowMs_ = std::max(parameter, 0);
      break;
    case Fault::HangUp:
      lineDown_ = true;
      break;
    case Fault::Vanish:
      lineDown_ = true;
      deviceGone_ = true;
      break;
  }
  record(SimLogEntry::Kind::Event, lastSeen_, "fault " + std::to_string(static_cast<int>(fault)));
}

void InstrumentModel::clearFaults() {
  noReplyPending_ = failedPending_ = instrumentErrorPending_ = false;
  malformedPending_ = notGPending_ = noCrPending_ = false;
  slowMs_ = 0;
}

// Fails while the device is gone. Bytes that came due while the line was down are lost; later ones
// are still delivered.
bool InstrumentModel::reconnect(double now) {
  if (deviceGone_) return false;
  advance(now);
  lineDown_ = false;
  while (!out_.empty() && out_.front().time <= now) out_.pop_front();
  return true;
}

bool InstrumentModel::claimLine() {
  if (claimed_) return false;
  claimed_ = true;
  return true;
}

// ---- inspection ----

std::vector<std::string> InstrumentModel::repliesSent() const {
  std::vector<std::string> lines;
  for (const SimLogEntry& e : log_) {
    if (e.kind != SimLogEntry::Kind::Sent) continue;
    std::string t = e.text;
    // Must match what lineText() writes for CR; a reply sent without its CR is returned whole.
    const std::string cr = "<13>";
    if (t.size() >= cr.size() && t.compare(t.size() - cr.size(), cr.size(), cr) == 0)
      t.resize(t.size() - cr.size());
    lines.push_back(t);
  }
  return lines;
}

void InstrumentModel::setLogSink(std::function<void(const SimLogEntry&)> sink, bool keep) {
  sink_ = std::move(sink);
  keepLog_ = keep;
}

void InstrumentModel::record(SimLogEntry::Kind kind, double time, std::string text) {
  SimLogEntry e{kind, time, std::move(text)};
  if (sink_) sink_(e);
  if (keepLog_) log_.push_back(std::move(e));
}

// Many control commands answer with this text, and their test compares its beginning, so a change
// of wording shows there.
std::string InstrumentModel::describe() const {
  char text[160];
  switch (content_) {
    case Content::Specimen:
      std::snprintf(text, sizeof text, "specimen %.6g %.6g %.6g A/m, %.4g ccm", specimen_.x,
                    specimen_.y, specimen_.z, specimenVolume_);
      break;
    case Content::Standard:
      std::snprintf(text, sizeof text, "standard %.6g A/m, %.4g ccm",
                    options_.standardMagnetization, options_.standardVolume);
      break;
    case Content::Empty:
      std::snprintf(text, sizeof text, "empty holder");
      break;
  }
  const char* holder = options_.holderType == HolderType::Auto       ? "auto"
                       : options_.holderType == HolderType::SemiAuto ? "semiauto"
                                                                     : "manual";
  const char* shape = options_.shape == SpecimenShape::Cube ? "cube" : "cylinder";
  return std::string(text) + "; " + holder + " " + shape + " holder, position " +
         std::to_string(position()) + "; " + (lowSpeed_ ? "low" : "high") + " speed";
}

}  // namespace tarvo
