/*
 * Drives the simulated magnetometer with command bytes and checks the reply text, its timing, the
 * faults, the holder's movements and the log. Driver pairs one model with one virtual clock and
 * jumps that clock to the next due byte, so long measurements cost no real waiting. The physics
 * tests then work backwards: parseMeasurement turns reply digits into a Reading, and Inverse takes
 * out phase, gain and holder to get back the magnetization that was put in. Because a model keeps
 * its mode, position and pending faults between commands, the order of exchanges within a test
 * matters.
 */
#include "sim/instrument_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "instrument/reply_format.h"
#include "platform/clock.h"

namespace tarvo {
namespace {

// Talks to the model the way the program does: one byte, then one line, on a virtual
// clock that jumps to the model's next byte.
struct Line {
  std::string text;  // without CR
  bool complete = false;
  // Counted from the start of read(), so after a separate send() and a clock advance it is only
  // the time that was left. It stays 0 when no CR arrived.
  double elapsed = 0;  // from the command to the CR
};

// The model has no clock, so Driver passes the time with each call. Both members are public
// because tests also inject faults and advance the clock between a send and a read.
class Driver {
 public:
  explicit Driver(SimOptions options = {}) : model(options) {}

  void send(int byte) { model.receive(static_cast<std::uint8_t>(byte), clock.now()); }

  // Collects bytes until CR or until `limit` seconds have passed.
  Line read(double limit = 100) {
    Line line;
    const double start = clock.now();
    for (;;) {
      // Takes whatever is due at the present time before the clock moves, so several bytes sharing
      // one due time, as in block delivery or at time scale 0, are read without a jump.
      while (auto b = model.takeByte(clock.now())) {
        if (*b == '\r') {
          line.complete = true;
          line.elapsed = clock.now() - start;
          return line;
        }
        line.text += static_cast<char>(*b);
      }
      double t = model.nextOutputTime();
      // A negative time means nothing is scheduled. Here and when the next byte lies beyond the
      // limit, the clock still moves to the end of the window, so a timed-out read uses up its
      // full limit, and the partial text is returned with complete false. Bytes due later stay in
      // the model for a later read.
      if (t < 0 || t > start + limit) {
        clock.set(start + limit);
        return line;
      }
      clock.set(t);
    }
  }

  // Does not flush the line first: bytes still queued from before come out ahead of this command's
  // reply, which the line noise test relies on.
  Line exchange(int byte, double limit = 100) {
    send(byte);
    return read(limit);
  }

  InstrumentModel model;
  // Starts at 1000 s, which is why the log test expects times from 1000.0000 on.
  VirtualClock clock;
};

// The two components in reading units, with the range already applied but phase, gain, volume and
// holder still in them.
struct Reading {
  float r1 = 0, r2 = 0;
  int range = 0;
};

// Splits a measurement reply as the program reads it: counted from the "*", the
// components at offsets 2-6 and 8-12, the range digit at 15.
std::optional<Reading> parseMeasurement(const std::string& text) {
  auto p = text.find('*');
  // The length check covers the range digit, the last character used here, so the substr calls
  // below stay in bounds. std::stoi accepts the leading sign but throws if a field does not start
  // with a number.
  if (p == std::string::npos || p + 15 >= text.size() || text[p + 1] != ' ') return std::nullopt;
  Reading r;
  r.range = text[p + 15] - '0';
  // The fields are integers in units of 10^(range - 6). In "GR4M* +0184 +1367 A4| 0.1%" the range
  // is 4 and the unit 0.01, so the result is 1.84 and 13.67. Range 0 counts in steps of 1e-6.
  const double scale = std::pow(10.0, r.range - 6);
  r.r1 = static_cast<float>(std::stoi(text.substr(p + 2, 5)) * scale);
  r.r2 = static_cast<float>(std::stoi(text.substr(p + 8, 5)) * scale);
  return r;
}

// ---- command by command ----

struct Conformance {
  const char* name;
  HolderType holder;
  int command;
  const char* reply;  // exact text; nullptr: no reply at all
  double timeout;     // the program's time-out for the command
};

TEST(InstrumentModelTest, AnswersEveryCommandInFormAndInTime) {
  const Conformance table[] = {
      {"link check", HolderType::Auto, 'a', "TK-4A ready", 3},
      {"link check TK-4", HolderType::Manual, 'a', "TK-4 ready", 3},
      {"remote", HolderType::Manual, 16, "Remote", 3},
      {"set-up 20", HolderType::Manual, 20, nullptr, 3},
      {"set-up 3", HolderType::Manual, 3, nullptr, 3},
      {"normal time", HolderType::Manual, 26, "Normal", 3},
      {"short time", HolderType::Manual, 25, "Short", 3},
      {"long time", HolderType::Manual, 24, "Long", 3},
      {"high speed", HolderType::Manual, 'h', "High speed", 3},
      {"low speed", HolderType::Manual, 'l', "Low speed", 3},
      {"rest", HolderType::Auto, 'r', "Ok", 7},
      {"init", HolderType::Auto, 'y', "Ok", 25},
      {"main", HolderType::Auto, 'i', "Ok", 60},
      {"work", HolderType::Auto, 'w', "Ok", 7},
      {"next", HolderType::Auto, 't', "Ok", 10},
      {"end of position", HolderType::SemiAuto, 'i', "Ok", 60},
      {"extra step", HolderType::Manual, 'o', "Ok", 10},
      {"repeat", HolderType::Manual, '@', "Repeat mode", 3},
      {"again, nothing measured", HolderType::Manual, '?', "No result", 3},
      {"abort, nothing running", HolderType::Manual, 27, nullptr, 3},
      {"end repeat, no series", HolderType::Manual, 'x', nullptr, 3},
      {"no manipulator: rest", HolderType::SemiAuto, 'r', "# No manipulator", 3},
      {"no manipulator: init", HolderType::Manual, 'y', "# No manipulator", 3},
      {"unknown byte", HolderType::Manual, 'Q', "# Unknown command", 3},
  };
  for (const Conformance& row : table) {
    SCOPED_TRACE(row.name);
    SimOptions options;
    options.holderType = row.holder;
    // A new model for each row, so that a mode set by one command, such as repeat mode from "@",
    // cannot change the answer to the next.
    Driver d(options);
    // Listens 5 s past the time-out, so a reply that is merely late fails the elapsed check and
    // can be told from one that never comes.
    Line line = d.exchange(row.command, row.timeout + 5);
    if (row.reply == nullptr) {
      EXPECT_EQ(line.text, "");
      EXPECT_FALSE(line.complete);
      // The empty read only covers its window; a negative time here shows that nothing is
      // scheduled for later either.
      EXPECT_LT(d.model.nextOutputTime(), 0);
    } else {
      EXPECT_TRUE(line.complete);
      EXPECT_EQ(line.text, row.reply);
      EXPECT_LT(line.elapsed, row.timeout);
    }
  }
}

TEST(InstrumentModelTest, MeasurementLastsItsRevolutionsAndStaysInsideTheTimeOuts) {
  struct Case {
    int speed;
    int timeCode;
    double timeout;
  };
  const Case cases[] = {{'h', 26, 25.11}, {'h', 25, 20.06}, {'h', 24, 35.23},
                        {'l', 26, 42.5},  {'l', 25, 28.75}, {'l', 24, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.speed)) + std::to_string(c.timeCode));
    Driver d;
    d.exchange(c.speed);
    d.exchange(c.timeCode);
    Line line = d.exchange('g');
    ASSERT_TRUE(line.complete);
    EXPECT_LT(line.elapsed, c.timeout);
    const int revolutions = c.timeCode == 26 ? 880 : c.timeCode == 25 ? 440 : 1760;
    // At high speed 880, 440 and 1760 revolutions take 10, 5 and 20 s; at low speed about 25.1,
    // 12.6 and 50.3 s. The 0.05 s margin leaves room for sending 26 characters and the CR, about
    // 14 ms at 19200 baud with ten bits per byte.
    EXPECT_NEAR(line.elapsed, revolutions / (c.speed == 'h' ? kHighSpeedRate : kLowSpeedRate),
                0.05);
    ASSERT_EQ(line.text.size(), 26u);
    EXPECT_EQ(line.text[0], 'G');
    EXPECT_EQ(line.text.substr(kStarIndex, 2), "* ");
    EXPECT_EQ(line.text[kSeriesEndIndex], '|');
    EXPECT_TRUE(parseMeasurement(line.text).has_value());
  }
  // No speed or time code is sent, so this pins the state a new model starts in.
  Driver d;
  EXPECT_NEAR(d.exchange('g').elapsed, 10.0, 0.1);  // high speed, Normal
}

TEST(InstrumentModelTest, TimeScaleMultipliesEveryDuration) {
  SimOptions fast;
  fast.timeScale = 0;
  Driver immediate(fast);
  for (int command : {int('g'), int('i'), int('h'), int('l'), 26}) {
    Line line = immediate.exchange(command);
    EXPECT_TRUE(line.complete);
    // Exact equality is right here: at scale 0 the reply, including its byte spacing, falls due at
    // the moment of the command, and the clock never moves.
    EXPECT_EQ(line.elapsed, 0.0) << command;
  }
  SimOptions half;
  half.timeScale = 0.5;
  Driver d(half);
  EXPECT_NEAR(d.exchange('g').elapsed, 5.0, 0.05);
}

TEST(InstrumentModelTest, RepeatsUntilXAndMarksTheLastReply) {
  Driver d;
  EXPECT_EQ(d.exchange('@').text, "Repeat mode");
  d.send('g');
  std::vector<Line> replies;
  // One "g" feeds all three reads. Each read starts at the CR of the reply before it, so its
  // elapsed time is the length of one repetition.
  for (int i = 0; i < 3; ++i) replies.push_back(d.read());
  for (const Line& line : replies) {
    ASSERT_TRUE(line.complete);
    EXPECT_NEAR(line.elapsed, 10.0, 0.1);
    EXPECT_EQ(line.text[kSeriesEndIndex], ' ');
  }
  d.clock.advance(4);  // "x" in the middle of the fourth repetition
  d.send('x');
  Line last = d.read();
  ASSERT_TRUE(last.complete);
  // "x" does not cut the repetition short: 4 of its 10 s have passed, the other 6 still run, and
  // only then comes the reply with the end mark.
  EXPECT_NEAR(last.elapsed, 6.0, 0.1);
  EXPECT_EQ(last.text[kSeriesEndIndex], '|');
  EXPECT_FALSE(d.read(60).complete);  // the series is over
  // Without "@" again the next measurement is a single one.
  EXPECT_EQ(d.exchange('g').text[kSeriesEndIndex], '|');
  // An "@" left unused (the routine was killed) ends with the next measuring-time code.
  d.exchange('@');
  d.exchange(26);
  EXPECT_EQ(d.exchange('g').text[kSeriesEndIndex], '|');
  EXPECT_FALSE(d.model.measuring());
}

TEST(InstrumentModelTest, AbortStopsAMeasurementOrASeries) {
  for (bool series : {false, true}) {
    SCOPED_TRACE(series ? "series" : "single");
    Driver d;
    if (series) d.exchange('@');
    d.send('g');
    // Puts the abort into the second repetition, so the series case also covers stopping after a
    // reply has already been delivered.
    if (series) d.read();  // one repetition arrives, then the abort
    d.clock.advance(3);
    EXPECT_TRUE(d.model.measuring());
    Line stopped = d.exchange(27, 3);
    EXPECT_TRUE(stopped.complete);
    EXPECT_EQ(stopped.text, "Stopped");
    EXPECT_FALSE(d.model.measuring());
    // Only 7 s of the measurement were left at the abort, so 60 s would show a late reply, or
    // further repetitions of a series.
    EXPECT_FALSE(d.read(60).complete);  // the aborted measurement never answers
  }
}

TEST(InstrumentModelTest, IgnoresOtherBytesWhileMeasuringAndResendsTheLastReply) {
  Driver d;
  d.send('g');
  d.clock.advance(2);
  for (int b : {int('a'), int('r'), 26, int('?'), int('Q')}) d.send(b);
  Line reply = d.read();
  ASSERT_TRUE(reply.complete);
  // The measurement still ends 10 s after "g", 2 of which had passed; the ignored bytes neither
  // restart nor delay it.
  EXPECT_NEAR(reply.elapsed, 8.0, 0.1);
  EXPECT_EQ(reply.text[0], 'G');
  EXPECT_FALSE(d.read(10).complete);  // none of the ignored bytes is answered later
  EXPECT_EQ(d.exchange('?').text, reply.text);
  // Ignored bytes are recorded too. Code 26 appears as \x1a; a hex escape runs on through
  // following hex digits, so it matters that "?" comes next. The last "?" is the resend request.
  EXPECT_EQ(d.model.receivedBytes(), std::string("gar\x1a?Q?"));
}

TEST(InstrumentModelTest, RangeDigitKeepsTheMostPrecisionThatFits) {
  struct Case {
    float r1, r2;
    int range;
    const char* line;
  };
  // The larger component sets the range for both. 13.67 would need 13670 counts in range 3, too
  // many for four digits, so range 4 gives 1367. In the same way 0.009999 still fits range 0 as
  // 9999, while 0.0100 moves to range 1 as 1000. In range 9 one count is 1000, so -1.0 rounds to
  // zero and is printed with a plus sign.
  const Case cases[] = {
      {1.84f, 13.67f, 4, "GR4M* +0184 +1367 A4| 0.1%"},
      {-22.4f, -4.9f, 4, "GR4M* -2240 -0490 A4| 0.1%"},
      {0.009999f, 0.0f, 0, "GR0M* +9999 +0000 A0| 0.1%"},
      {0.0100f, 0.0f, 1, "GR1M* +1000 +0000 A1| 0.1%"},
      {0, 0, 0, "GR0M* +0000 +0000 A0| 0.1%"},
      {5e6f, -1.0f, 9, "GR9M* +5000 +0000 A9| 0.1%"},
      {2e7f, 0, 9, "GR9M* +9999 +0000 A9| 0.1%"},  // overload: clipped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseRange(c.r1, c.r2), c.range) << c.line;
    EXPECT_EQ(formatMeasurementReply(c.r1, c.r2, 0.1f, true), c.line);
  }
  // With the last argument false the end mark becomes a space. 12.4 is printed without its
  // decimal, so the percentage keeps its width and the line its 26 characters.
  EXPECT_EQ(formatMeasurementReply(1, 1, 12.4f, false), "GR3M* +1000 +1000 A3   12%");
  EXPECT_EQ(formatInstrumentError(3, true), "GR3M#E Measurement error |");
}

// ---- faults ----

TEST(InstrumentModelTest, OneShotReplyFaultsActOnTheNextReplyOnly) {
  struct Case {
    const char* name;
    Fault fault;
    int command;
    // Builds the expected text from the clean reply. A plain function pointer is enough because
    // the lambdas in the table capture nothing.
    std::string (*expect)(const std::string& clean);
    bool measurementOnly = false;  // waits for a measurement, other replies pass
  };
  const Case cases[] = {
      {"no reply", Fault::NoReply, 'a', [](const std::string&) { return std::string(); }},
      {"failed holder command", Fault::FailedReply, 'r',
       [](const std::string&) { return std::string("# Ok"); }},
      {"failed measurement keeps its data", Fault::FailedReply, 'g',
       [](const std::string& c) { return c.substr(0, 21) + "#" + c.substr(22); }},
      {"instrument error", Fault::InstrumentError, 'g',
       [](const std::string& c) { return c.substr(0, 4) + "#E Measurement error |"; }, true},
      {"malformed", Fault::MalformedLine, 'g',
       [](const std::string& c) { return c.substr(0, 4) + "-" + c.substr(5); }, true},
      {"not G", Fault::NotG, 'g', [](const std::string& c) { return "X" + c.substr(1); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimOptions options;
    options.holderType = HolderType::Auto;
    options.timeScale = 0;
    // A second model with the same options and no fault supplies the clean text, so the table need
    // not hold measurement digits. It must get the same measuring and holder commands as the
    // faulty one to stay in the same state.
    Driver reference(options);
    Driver d(options);
    const std::string clean = reference.exchange(c.command).text;
    d.model.injectFault(c.fault);
    if (c.measurementOnly) {
      // Shows that another reply passes unchanged and does not use up a fault that waits for a
      // measurement.
      EXPECT_EQ(d.exchange('a').text, "TK-4A ready");
    }
    Line faulty = d.exchange(c.command);
    std::string want = c.expect(clean);
    EXPECT_EQ(faulty.text, want);
    EXPECT_EQ(faulty.complete, !want.empty());
    EXPECT_EQ(d.exchange(c.command).text, reference.exchange(c.command).text);  // one shot
  }
}

TEST(InstrumentModelTest, ReplyWithoutCarriageReturnRunsIntoTheNextOne) {
  SimOptions options;
  options.timeScale = 0;
  Driver d(options);
  d.model.injectFault(Fault::NoCarriageReturn);
  // Without a CR the read can only end at its limit, so it returns the full text as incomplete.
  // Those characters are then gone from the model, which is why the next read gives "Remote"
  // alone.
  Line open = d.exchange('a', 3);
  EXPECT_EQ(open.text, "TK-4 ready");
  EXPECT_FALSE(open.complete);
  EXPECT_EQ(d.exchange(16).text, "Remote");
}

TEST(InstrumentModelTest, LineNoiseAndSlowBytes) {
  Driver d;
  d.model.injectFault(Fault::LineNoise, 5);
  // Looks 10 ms ahead without moving the clock; five bytes at line speed need under 3 ms.
  EXPECT_EQ(d.model.bytesDue(d.clock.now() + 0.01), 5);
  Line noisy = d.exchange('@');  // the noise arrives ahead of the reply
  EXPECT_EQ(noisy.text.size(), 5 + std::string("Repeat mode").size());
  EXPECT_EQ(noisy.text.substr(5), "Repeat mode");
  // Noise never contains the CR or the characters that mark failure, data and series end, so it
  // cannot end a line early or pass for one of those marks.
  for (char c : noisy.text.substr(0, 5)) EXPECT_EQ(std::string("\r#*|").find(c), std::string::npos);

  d.model.injectFault(Fault::SlowBytes, 200);
  Line slow = d.exchange('a');
  // The first byte comes 0.1 s after the command. The CR follows ten characters later, at 0.2 s
  // each, so it arrives after about 2.1 s.
  EXPECT_NEAR(slow.elapsed, 0.1 + 0.2 * std::string("TK-4 ready").size(), 0.01);
  d.model.injectFault(Fault::SlowBytes, 0);
  EXPECT_LT(d.exchange('a').elapsed, 0.11);
}

TEST(InstrumentModelTest, BlockDeliveryHandsEachLineOverWholeWhenItsLastByteIsIn) {
  const int length = static_cast<int>(std::string("TK-4 ready\r").size());
  const double lineTime = (length - 1) * 10.0 / 19200.0;  // first byte to CR
  double firstDue[2] = {0, 0};
  for (bool block : {false, true}) {
    SCOPED_TRACE(block);
    SimOptions options;
    options.blockReplies = block;
    Driver d(options);
    d.send('a');
    const double t = d.model.nextOutputTime();
    // The flag serves as index: byte-by-byte runs first and fills firstDue[0], which the block run
    // then needs for its own checks.
    firstDue[block] = t;
    // In block mode all 11 bytes carry the due time of the last one; otherwise only the first is
    // due yet.
    EXPECT_EQ(d.model.bytesDue(t), block ? length : 1);
    EXPECT_EQ(d.model.bytesDue(firstDue[0] + lineTime), length);
    EXPECT_EQ(d.read().text, "TK-4 ready");
    // The next line still waits for this one to have left the line.
    EXPECT_EQ(d.exchange('a').text, "TK-4 ready");
  }
  EXPECT_NEAR(firstDue[1], firstDue[0] + lineTime, 1e-9);
}

// ---- holders and physics ----

TEST(InstrumentModelTest, AutomaticHolderTurnsThroughItsPositionsAndBack) {
  SimOptions options;
  options.holderType = HolderType::Auto;
  Driver d(options);
  EXPECT_EQ(d.exchange('r').text, "Ok");
  EXPECT_EQ(d.exchange('y').text, "Ok");
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(d.model.position(), k);
    // "t" is the step that turns the holder, so three rounds lead through positions 1, 2 and 3 and
    // back to 1.
    for (int c : {'i', 'w', 't', 'r'}) EXPECT_EQ(d.exchange(c).text, "Ok");
  }
  EXPECT_EQ(d.model.position(), 1);
  // Stopped at position 2: main, work, init bring it back to its initial orientation.
  for (int c : {'i', 'w', 't'}) d.exchange(c);
  EXPECT_EQ(d.model.position(), 2);
  for (int c : {'i', 'w', 'y', 'r'}) EXPECT_EQ(d.exchange(c).text, "Ok");
  EXPECT_EQ(d.model.position(), 1);
  // The measuring-time code does not turn an automatic holder.
  d.exchange('t');
  d.exchange(26);
  EXPECT_EQ(d.model.position(), 2);
}

TEST(InstrumentModelTest, HandHoldersFollowTheOperatorsSequence) {
  SimOptions options;
  options.timeScale = 0;
  Driver d(options);
  d.exchange(26);
  // "i" moves on by one position, while "o" is acknowledged and leaves the count alone, hence 3, 3
  // and 4, 4 in the expected values.
  const int sequence[] = {'i', 'i', 'o', 'i', 'o', 'i'};  // four positions
  const int expected[] = {2, 3, 3, 4, 4, 5};
  for (int i = 0; i < 6; ++i) {
    d.exchange(sequence[i]);
    EXPECT_EQ(d.model.position(), expected[i]) << i;
  }
  d.exchange(25);  // a new specimen starts at position 1
  EXPECT_EQ(d.model.position(), 1);
  d.model.setPosition(4);
  EXPECT_EQ(d.model.position(), 4);
}

// The program's arithmetic, written out: phase and gain back, holder subtracted, the
// sign rule, then the mean of every estimate of each component.
struct Inverse {
  HolderType holder;
  SpecimenShape shape;
  float gain, phase, volume;
  // A reference, so the options must outlive this object.
  const SimOptions& o;

  // Turns one reading into specimen-frame components for position k, counted from 1. The order
  // matters: the holder remanence is stored as sensed, so it has to be subtracted after phase and
  // gain are undone but before the signs and axes are changed.
  ComponentPair slot(const Reading& r, int k) const {
    const double phi = phase * 3.1415927 / 180.0;
    double c1 = (r.r1 * std::cos(phi) - r.r2 * std::sin(phi)) * gain / volume;
    double c2 = (r.r1 * std::sin(phi) + r.r2 * std::cos(phi)) * gain / volume;
    const ComponentPair& h =
        holder == HolderType::Manual ? o.standardHolderRemanence : o.autoHolderRemanence[k - 1];
    c1 -= h[0];
    c2 -= h[1];
    if (holder == HolderType::Manual) {
      if (k >= 3 && k <= 5) return {float(-c1), float(-c2)};
      return {float(c1), float(c2)};
    }
    if (k == 2) return {float(-c2), float(c1)};
    if (k == 3) return {float(c2), float(-c1)};
    return {float(c1), float(c2)};
  }

  // Expects the slots in position order, six for the manual holder and three otherwise; s[0] is
  // position 1. Each sensed component is used exactly once: twelve give four estimates per axis,
  // six give two.
  SimVector vector(const std::vector<ComponentPair>& s) const {
    if (holder == HolderType::Manual) {
      return {(s[0][0] + s[2][0] + s[4][0] + s[5][0]) / 4,
              (s[1][0] + s[3][0] + s[4][1] + s[5][1]) / 4,
              (s[0][1] + s[1][1] + s[2][1] + s[3][1]) / 4};
    }
    float x0 = (s[0][0] + s[2][0]) / 2, y0 = (s[1][0] + s[2][1]) / 2;
    float z = (s[0][1] + s[1][1]) / 2;
    // The cube sits turned by 45 degrees about z, so x and y are turned back; 0.707 stands for the
    // cosine and is off by about 0.015 percent.
    if (shape == SpecimenShape::Cube) return {(x0 + y0) * 0.707f, (y0 - x0) * 0.707f, z};
    return {x0, y0, z};
  }
};

// Runs the full command sequence for a holder and returns one reading per position. The position
// check in measure() catches a model that is out of step before its reading lands in the wrong
// slot.
std::vector<Reading> measureAllPositions(Driver& d, HolderType holder) {
  std::vector<Reading> readings;
  auto measure = [&](int k) {
    EXPECT_EQ(d.model.position(), k);
    Line line = d.exchange('g');
    auto r = parseMeasurement(line.text);
    EXPECT_TRUE(r.has_value()) << line.text;
    // A reading that cannot be parsed is stored as zeros, so later readings keep their index and
    // the caller can still go through every position.
    readings.push_back(r.value_or(Reading{}));
  };
  if (holder == HolderType::Auto) {
    d.exchange('r');
    d.exchange('y');
    for (int k = 1; k <= 3; ++k) {
      measure(k);
      for (int c : {'i', 'w', 't', 'r'}) d.exchange(c);
    }
  } else {
    // For hand-turned holders the measuring-time code also sets the position back to 1.
    d.exchange(26);
    const int count = holder == HolderType::Manual ? 6 : 3;
    for (int k = 1; k <= count; ++k) {
      measure(k);
      d.exchange('i');
      if (holder == HolderType::Manual && k > 1 && k < 6) d.exchange('o');
    }
  }
  return readings;
}

TEST(InstrumentModelTest, ProgramArithmeticRecoversTheTrueVector) {
  struct Setup {
    HolderType holder;
    SpecimenShape shape;
  };
  const Setup setups[] = {{HolderType::Manual, SpecimenShape::Cylinder},
                          {HolderType::SemiAuto, SpecimenShape::Cylinder},
                          {HolderType::SemiAuto, SpecimenShape::Cube},
                          {HolderType::Auto, SpecimenShape::Cylinder},
                          {HolderType::Auto, SpecimenShape::Cube}};
  // A fixed seed makes the same vectors and noise come up in each run, so a failure can be
  // repeated.
  std::mt19937 rng(20261222);
  for (const Setup& s : setups) {
    for (float noise : {0.0f, 2e-5f}) {
      for (int speed : {'h', 'l'}) {
        for (int trial = 0; trial < 4; ++trial) {
          SimOptions o;
          o.holderType = s.holder;
          o.shape = s.shape;
          o.noiseSigma = noise;
          o.timeScale = 0;
          o.seed = rng();
          Driver d(o);
          const SimVector truth = randomSpecimenVector(rng);
          d.model.placeSpecimen(truth.x, truth.y, truth.z, o.volume);
          d.exchange(speed);
          std::vector<Reading> readings = measureAllPositions(d, s.holder);
          const bool low = speed == 'l';
          // Gain and phase must be those of the speed commanded above; the model applies a
          // different pair for each.
          Inverse inv{
              s.holder, s.shape, low ? o.gainLow : o.gainHigh, low ? o.phaseLow : o.phaseHigh,
              o.volume, o};
          std::vector<ComponentPair> slots;
          for (std::size_t i = 0; i < readings.size(); ++i)
            slots.push_back(inv.slot(readings[i], static_cast<int>(i) + 1));
          const SimVector got = inv.vector(slots);
          // The tolerance has a part relative to this modulus, a part for the finest count, and
          // five sigma of noise. At low speed the last is 5 * 2e-5 * 71 / 10, about 7e-4 A/m.
          const float modulus = std::hypot(truth.x, truth.y, truth.z);
          // Four-digit mantissas, the noise, and the program's 0.707 for the cube.
          const float tol =
              1e-3f * modulus + 2e-6f * inv.gain / o.volume + 5 * noise * inv.gain / o.volume;
          SCOPED_TRACE(testing::Message()
                       << "holder " << int(s.holder) << " shape " << int(s.shape) << " noise "
                       << noise << " speed " << char(speed) << " modulus " << modulus);
          EXPECT_NEAR(got.x, truth.x, tol);
          EXPECT_NEAR(got.y, truth.y, tol);
          EXPECT_NEAR(got.z, truth.z, tol);
        }
      }
    }
  }
}

TEST(InstrumentModelTest, EmptyHolderReadsTheHolderRemanence) {
  for (HolderType holder : {HolderType::Manual, HolderType::SemiAuto, HolderType::Auto}) {
    SimOptions o;
    o.holderType = holder;
    o.timeScale = 0;
    Driver d(o);
    d.model.emptyHolder();
    std::vector<Reading> readings = measureAllPositions(d, holder);
    // The manual holder has one remanence pair for its positions, so position 1 is enough; the
    // others have a pair for each of three.
    const int count = holder == HolderType::Manual ? 1 : 3;
    for (int k = 1; k <= count; ++k) {
      const Reading& r = readings[k - 1];
      const double phi = o.phaseHigh * 3.1415927 / 180.0;
      const double scale = o.gainHigh / o.volume;
      // Undoes phase and gain as Inverse::slot does, but leaves out the subtraction and the sign
      // rule, since the stored remanence is the pair as sensed.
      double c1 = (r.r1 * std::cos(phi) - r.r2 * std::sin(phi)) * scale;
      double c2 = (r.r1 * std::sin(phi) + r.r2 * std::cos(phi)) * scale;
      const ComponentPair& h =
          holder == HolderType::Manual ? o.standardHolderRemanence : o.autoHolderRemanence[k - 1];
      const double tol = 1e-6 * scale;  // one count of the finest range
      EXPECT_NEAR(c1, h[0], tol) << int(holder) << " P" << k;
      EXPECT_NEAR(c2, h[1], tol) << int(holder) << " P" << k;
    }
  }
}

TEST(InstrumentModelTest, CalibrationArithmeticOnTheStandardGivesGainAndPhase) {
  for (HolderType holder : {HolderType::Manual, HolderType::Auto}) {
    for (int speed : {'h', 'l'}) {
      SimOptions o;
      o.holderType = holder;
      o.timeScale = 0;
      Driver d(o);
      d.model.placeStandard();
      d.exchange(speed);
      d.exchange(26);
      auto r = parseMeasurement(d.exchange('g').text);
      ASSERT_TRUE(r.has_value());
      // The standard is magnetized along the second sensed component, so the first must vanish
      // once the phase is undone: r1 cos(phi) = r2 sin(phi). The phase is therefore atan2 with r1
      // first.
      const double phase = std::atan2(r->r1, r->r2) * 180.0 / 3.14159265358979;
      // The true moment is 10 * 5 = 50, so with a gain of 6.9 the reading has a modulus of about
      // 7.25, and dividing gives the gain back.
      const double gain = o.standardMagnetization * o.standardVolume / std::hypot(r->r1, r->r2);
      const bool low = speed == 'l';
      const double wantGain = low ? o.gainLow : o.gainHigh;
      const double wantPhase = low ? o.phaseLow : o.phaseHigh;
      SCOPED_TRACE(testing::Message() << char(speed) << " gain " << gain << " phase " << phase);
      // Four significant digits: half a unit in the fourth.
      EXPECT_NEAR(gain, wantGain, 0.5 * std::pow(10.0, std::floor(std::log10(wantGain)) - 3));
      // The absolute value is needed because the high-speed phase is negative and has no
      // logarithm. For 37.5 the fourth digit is worth 0.01, so the tolerance is 0.005 degrees.
      EXPECT_NEAR(phase, wantPhase,
                  0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(wantPhase))) - 3));
    }
  }
}

TEST(InstrumentModelTest, LogsEveryByteReceivedAndEveryReplySent) {
  Driver d;
  d.exchange('a');
  d.clock.advance(1);
  d.exchange('g');
  const auto& log = d.model.log();
  std::vector<std::string> lines;
  for (const SimLogEntry& e : log) {
    if (e.kind == SimLogEntry::Kind::Received || e.kind == SimLogEntry::Kind::Sent)
      lines.push_back(formatLogEntry(e));
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "   1000.0000 <- 'a'");
  EXPECT_EQ(lines[1], "   1000.1000 -> TK-4 ready<13>");
  // The first reply starts at 1000.1 and its CR follows ten byte times later, at 1000.1052; the
  // clock stands there after the read, and the 1 s advance is added to that.
  EXPECT_EQ(lines[2].substr(0, 19), "   1001.1052 <- 'g'");
  // A reply is logged with the time its first byte leaves, here 10 s after "g".
  EXPECT_EQ(lines[3].substr(0, 18), "   1011.1052 -> GR");
  EXPECT_EQ(d.model.repliesSent().size(), 2u);
  EXPECT_EQ(d.model.repliesSent()[0], "TK-4 ready");
}

}  // namespace
}  // namespace tarvo
